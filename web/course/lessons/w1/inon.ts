import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "inon-1",
    "The apples are ready ___ October.",
    "in",
    ["on", "in", "at"],
    'Months, years and seasons take "in": in October, in the summer.',
  ),
  choiceExercise(
    "inon-2",
    "The village party is ___ Saturday.",
    "on",
    ["in", "at", "on"],
    'Days and dates take "on": on Saturday, on my birthday.',
  ),
  choiceExercise(
    "inon-3",
    "There is a big clock ___ the wall of the barn.",
    "on",
    ["on", "in", "at"],
    'A surface takes "on": on the wall, on the table.',
  ),
  choiceExercise(
    "inon-4",
    "I read about the farm ___ the newspaper.",
    "in",
    ["at", "on", "in"],
    'Newspapers and books take "in"; TV and the internet take "on".',
  ),
  listenExercise(
    "inon-5",
    "The keys are on the kitchen table.",
    'Use "on" for things that sit on top of a surface.',
  ),
  speakExercise(
    "inon-6",
    "We have lunch in the garden on Sundays.",
    '"In" for a space, "on" for a day.',
  ),
];
