// Talks with the characters: the loop, its rules, the tips setting and the practice.
export { TalkSession, STORE_FAILED_TEXT } from "./session";
export type {
  TalkCoach,
  TalkHelp,
  TalkLevel,
  TalkPhase,
  TalkSessionOptions,
  TalkSpeech,
  TalkState,
  TalkStore,
} from "./session";
export {
  DEFAULT_TUTOR,
  TALK_RULES,
  clockSeconds,
  clockText,
  coachLevel,
  fallbackReport,
  learnerOf,
  practiceSentences,
  talkStars,
  tutorName,
  wordsSaid,
} from "./rules";
export { CoachShapeError, readHelp, readReply, readReport } from "./shapes";
export { TIPS_KEY, readTips, writeTips } from "./tips";
export type { TipsState, TipsStorage } from "./tips";
export { practiceHeard } from "./practice";
export type { PracticeHeard } from "./practice";
