// The course: compiled-in content and its lookups.
export type {
  ChoiceExercise,
  Exercise,
  ExerciseKind,
  Level,
  LevelBand,
  LevelKind,
  ListenExercise,
  PlaceWord,
  SpeakExercise,
  Stage,
  World,
  WriteExercise,
} from "./types";
export {
  americanChoice,
  britishChoice,
  choiceExercise,
  fullSentence,
  listenExercise,
  speakExercise,
  talkLevel,
  writeExercise,
} from "./exercises";
export { CHEST_LESSONS, HINT_WORLDS, WORLDS, findLevel, findWorld } from "./worlds";
export type { LevelInWorld } from "./worlds";
export { STAGES, stagesOf } from "./stages";
export { LEVEL_BANDS } from "./bands";
export { TRAVEL_ROUTES } from "./routes";
export type { TravelKind } from "./routes";
export { PLACE_WORDS, placeSentence } from "./placeWords";
export {
  APOSTROPHE_FREE_FORMS,
  CONTRACTIONS,
  CONTRACTION_SUFFIXES,
  IS_STEMS,
  PASS_SCORES,
  answerScore,
  isCorrect,
  maskWord,
  missedWords,
  missingApostrophes,
  normaliseAnswer,
  tileOrder,
  wordMarks,
  writeHint,
} from "./judge";
export type { AnswerMode, WordMark, WriteHint } from "./judge";
export {
  apostropheNoteText,
  feedbackPlainText,
  judgedText,
  speakRetryParts,
  triesLeftText,
  writeHintText,
  youSaidText,
} from "./feedback";
export type { FeedbackPart } from "./feedback";
export {
  CardState,
  FSRS6_DEFAULT_WEIGHTS,
  FSRS_SETTINGS,
  nextMemoryState,
  retrievability,
  scheduleCard,
} from "./fsrs";
export type { FsrsSettings, MemoryState, Rating, SchedulerCard } from "./fsrs";
export {
  REVIEW_GRADES,
  gradeCard,
  newCard,
  previewDues,
  previewLabel,
  schedulerCard,
  talkCardFront,
} from "./review";
export type { CardDoc, CardSource, GradedFields, ReviewGrade } from "./review";
export {
  XP_AWARDS,
  dueCount,
  levelEstimate,
  localDay,
  streakDays,
  studySeconds,
  studyTimeText,
  xpAmount,
  xpEvent,
  xpTotals,
} from "./progress";
export type { LevelEstimate, TalkDoc, XpDoc, XpReason, XpTotals } from "./progress";
export { awardXp } from "./xp";
export type { XpStore } from "./xp";
export {
  ALWAYS_CLEAR_PLACES,
  WORLD_HINTS,
  clearLevels,
  isWorldComplete,
  levelStates,
  reachableWorlds,
  stageCompletionCard,
  stageProgress,
  todaysLevel,
  travelPlaceState,
  worldsList,
} from "./progressWorlds";
export type {
  LevelState,
  ProgressDoc,
  StageCard,
  StageCount,
  StageProgress,
  WorldRow,
} from "./progressWorlds";
export {
  ALWAYS_VISITED,
  acknowledgedStageFields,
  currentWorldFields,
  deviceCountryFields,
  guessCountry,
  readProfile,
} from "./progressProfile";
export type { Profile, ProfileDoc } from "./progressProfile";
export { trayState, trayTitle } from "./progressTray";
export type { TrayState } from "./progressTray";
export { COUNTRY_ZONES } from "./countryZones";
export {
  LessonSession,
  RESUMED_BANNER_MS,
  canResume,
  meaningOf,
  sessionList,
  spokenText,
  starsFor,
  startOf,
} from "./session";
export type {
  LearnedItem,
  LessonMiss,
  LessonResult,
  RunRecord,
  SessionPhase,
  SessionSpeech,
  SessionState,
  SessionStore,
} from "./session";
export {
  CHARACTERS,
  TALK_TOPICS,
  characterTopic,
  charactersOf,
  deskTopic,
  findTopic,
  tutorCharacter,
} from "./talks";
export type {
  CharacterSource,
  TalkAccent,
  TalkCharacter,
  TalkDesk,
  TalkTicket,
  TalkTopic,
} from "./talks";
export { levelCardFigures, streakText } from "./levelCard";
export type {
  LevelCardFigures,
  LevelCardInput,
  LevelStep,
  StepState,
  WorldCount,
} from "./levelCard";
