import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "too-1",
    "This jacket is ___ big for me; I need a smaller size.",
    "too",
    ["too", "enough", "much"],
    '"Too" means more than you want: too big.',
  ),
  choiceExercise(
    "too-2",
    "We don't have ___ time to visit the temple today.",
    "enough",
    ["too", "enough", "very"],
    '"Enough" goes before a noun: enough time.',
  ),
  choiceExercise(
    "too-3",
    "The soup isn't hot ___; can you warm it up?",
    "enough",
    ["too", "very", "enough"],
    '"Enough" goes after an adjective: hot enough.',
  ),
  choiceExercise(
    "too-4",
    "The music was ___ loud that we couldn't hear each other.",
    "so",
    ["too", "so", "very"],
    '"So" + adjective + "that" shows a result; "too" never takes "that".',
  ),
  listenExercise(
    "too-5",
    "The metro is too crowded at this time of day.",
    '"Too crowded" means more people than is comfortable.',
  ),
  speakExercise(
    "too-6",
    "Is this room big enough for three people?",
    '"Big enough" means it has the size you need.',
  ),
];
