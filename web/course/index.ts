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
