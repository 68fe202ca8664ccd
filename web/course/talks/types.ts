/** Shapes of the talk data: situational topics, the characters of the map and the travel desks. */
import type { TravelKind } from "../routes";

export type TalkAccent = "british" | "korean";

export interface TalkTicket {
  /** The destination's world id. */
  readonly id: string;
  /** The destination's world title. */
  readonly name: string;
}

export interface TalkDesk {
  readonly kind: TravelKind;
  /** The world id of the desk. */
  readonly from: string;
}

/** What the talk screen plays and what is sent to the coach as `topic`. */
export interface TalkTopic {
  readonly id: string;
  /** Id of the character who plays the tutor. */
  readonly host?: string;
  /** Name of the tutor when no character plays it. */
  readonly partner?: string;
  readonly title: string;
  readonly group: string;
  /** "A1" or "A2"; the coach hears "B1" when it is absent. */
  readonly level?: string;
  readonly accent?: TalkAccent;
  readonly brief: string;
  readonly opening: string;
  readonly goal: string;
  readonly minutes: number;
  readonly voice?: string;
  /** A description of the tutor for the coach. */
  readonly character?: string;
  readonly tickets?: readonly TalkTicket[];
  readonly desk?: TalkDesk;
}

/** A person who stands on the world map. */
export interface TalkCharacter {
  readonly id: string;
  readonly name: string;
  readonly role: string;
  readonly story: string;
  /** The world the character stands in. */
  readonly world: string;
  readonly topic: TalkTopic;
}

/** A character as the course writes it, before its topic is built. */
export interface CharacterSource {
  readonly id: string;
  readonly name: string;
  readonly role: string;
  readonly story: string;
  readonly voice: string;
  readonly description: string;
  readonly opening: string;
  readonly goal: string;
  /** Given for the characters of Neverland and the island's own three. */
  readonly level?: string;
}
