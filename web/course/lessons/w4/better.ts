import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "better-1",
    "This pizza is ___ than the one we had in Chicago.",
    "better",
    ["better", "gooder", "more good"],
    '"Good" is irregular: good, better, the best.',
  ),
  choiceExercise(
    "better-2",
    "The Empire State Building is one of the ___ buildings in the city.",
    "tallest",
    ["taller", "tallest", "most tall"],
    'After "one of the", use the superlative: one of the tallest.',
  ),
  choiceExercise(
    "better-3",
    "New York is much ___ expensive than my hometown.",
    "more",
    ["very", "most", "more"],
    'Long adjectives compare with "more ... than".',
  ),
  choiceExercise(
    "better-4",
    "At night, the subway is not as fast ___ a taxi.",
    "as",
    ["than", "as", "like"],
    'Equal comparisons use "as ... as": not as fast as.',
  ),
  listenExercise(
    "better-5",
    "This is the best burger I have ever eaten.",
    'A superlative often goes with "I have ever": the best I have ever eaten.',
  ),
  speakExercise(
    "better-6",
    "The weather in Miami is much warmer than in Boston.",
    '"Much" makes a comparison stronger: much warmer.',
  ),
];
