/** The server's feature status. */
export interface FeatureStatus {
  speaker: boolean;
  listener: boolean;
  coach: boolean;
  /** A tag naming the server's current voice set. */
  voices?: string;
}

/** What a speech request sends to "/v1/speech"; `land` is left out when not set. */
export interface SpeechInput {
  text: string;
  voice: string;
  style: string;
  land?: string;
}

export interface Recording {
  bytes: Uint8Array | ArrayBuffer | Blob;
  /** The recording's media type; "" or none is sent as "audio/mp4". */
  mime?: string;
}

/** One page of sync: the body of "/v1/sync" and its answer (their meaning belongs to sync itself). */
export interface SyncAnswer<Change = unknown> {
  cursor: unknown;
  changes: Change[];
  more: boolean;
}

export interface CoachDesk {
  kind: string;
  from: string;
}

/** A talk topic as the caller holds it; only these fields shape the coach body, the rest travels as is. */
export interface CoachTopic {
  id: string;
  desk?: CoachDesk;
  tickets?: readonly { id: string }[];
  [field: string]: unknown;
}

export interface CoachTurn {
  role: "tutor" | "you";
  text: string;
  /** ISO time of the turn. */
  at: string;
}

export interface CoachLearner {
  name?: string;
  country?: string;
  age?: "child" | "adult";
  gender?: "woman" | "man";
}

export interface CoachInput {
  topic: CoachTopic;
  level: string;
  turns: readonly CoachTurn[];
  learner?: CoachLearner;
}

export interface CoachBody {
  topicId: string;
  travel?: { kind: string; from: string; options: string[] };
  level: string;
  turns: readonly CoachTurn[];
  topic: CoachTopic;
  learner?: CoachLearner;
}

/** One error of the learner's last turn. */
export interface CoachCorrection {
  said: string;
  better: string;
  why: string;
}

export interface CoachReply {
  reply: string;
  corrections: CoachCorrection[];
  /** The world id of a destination the tutor sold a ticket to. */
  ticket?: string;
  /** The talk has reached its end; absent counts as not. */
  done?: boolean;
}

export interface CoachHelp {
  meaning: string;
  ideas: string[];
}

export interface CoachPattern {
  name: string;
  rule: string;
  examples: { said: string; better: string }[];
}

export interface CoachWord {
  term: string;
  meaning: string;
  example?: string;
}

export interface CoachReport {
  headline: string;
  strengths: string[];
  patterns: CoachPattern[];
  rewrites: { said: string; natural: string; ok: boolean }[];
  phrases: string[];
  /** New words: the meaning is Portuguese; a report may leave the list out. */
  vocabulary?: CoachWord[];
}
