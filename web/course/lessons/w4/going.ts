import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "going-1",
    "This time tomorrow, I'll be ___ over the Rocky Mountains.",
    "flying",
    ["fly", "flying", "flown"],
    'The future continuous, "will be" + -ing, is an action in progress at a future moment.',
  ),
  choiceExercise(
    "going-2",
    "By the time you get to the hotel, we ___ dinner.",
    "will have finished",
    ["will finish", "will have finished", "are finishing"],
    'The future perfect, "will have" + past participle, is finished before a future moment.',
  ),
  choiceExercise(
    "going-3",
    "Hurry up! The show is ___ to start.",
    "about",
    ["about", "near", "close"],
    '"Be about to" means that something will happen very soon.',
  ),
  choiceExercise(
    "going-4",
    "The flight is ___ to land at noon, but it may be late.",
    "due",
    ["ready", "due", "about"],
    '"Be due to" says what is planned for a time on a timetable.',
  ),
  listenExercise(
    "going-5",
    "She told me she was going to move to Chicago.",
    'In reported speech, "am going to" becomes "was going to".',
  ),
  speakExercise(
    "going-6",
    "I will call you as soon as I land in New York.",
    'After "as soon as", use the present, not "will": as soon as I land.',
  ),
];
