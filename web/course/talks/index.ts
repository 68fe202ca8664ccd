// The talk data: situational topics, the characters of the map and the travel desks.
import { CHARACTERS } from "./characters";
import { TALK_TOPICS } from "./topics";
import type { TalkCharacter, TalkTopic } from "./types";

export { CHARACTERS, characterTopic } from "./characters";
export { deskTopic } from "./desks";
export { TALK_TOPICS } from "./topics";
export type {
  CharacterSource,
  TalkAccent,
  TalkCharacter,
  TalkDesk,
  TalkTicket,
  TalkTopic,
} from "./types";

/** A topic by id: the situational topics first, then the characters' own talks. */
export function findTopic(id: string | undefined): TalkTopic | undefined {
  if (id === undefined) return undefined;
  return TALK_TOPICS.find((t) => t.id === id) ?? CHARACTERS.find((c) => c.id === id)?.topic;
}

/** The character who plays a topic's tutor: the one whose id is the topic's id or its host. */
export function tutorCharacter(topic: Pick<TalkTopic, "id" | "host">): TalkCharacter | undefined {
  return CHARACTERS.find(
    (c) => c.id === topic.id || (topic.host !== undefined && c.id === topic.host),
  );
}

export function charactersOf(worldId: string): TalkCharacter[] {
  return CHARACTERS.filter((c) => c.world === worldId);
}
