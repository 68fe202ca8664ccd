// The client of the application API and the one wording of its failures for the learner.
export { ApiClient, DEFAULT_STATUS, coachBody } from "./client";
export type { ApiClientOptions, FetchFunction, TokenSource } from "./client";
export { ApiError, defaultErrorText, voiceErrorText } from "./errors";
export type {
  CoachBody,
  CoachCorrection,
  CoachDesk,
  CoachHelp,
  CoachInput,
  CoachLearner,
  CoachPattern,
  CoachReply,
  CoachReport,
  CoachTopic,
  CoachTurn,
  CoachWord,
  FeatureStatus,
  Recording,
  SpeechInput,
  SyncAnswer,
} from "./types";
