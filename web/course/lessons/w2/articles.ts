import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "art-1",
    "We waited ___ hour for the ferry.",
    "an",
    ["a", "an", "the"],
    'Use "an" before a vowel sound: an hour, an apple.',
  ),
  choiceExercise(
    "art-2",
    "___ sun is very hot today.",
    "The",
    ["A", "An", "The"],
    'There is only one sun, so it takes "the".',
  ),
  choiceExercise(
    "art-3",
    "I go to the fish market once ___ week.",
    "a",
    ["a", "an", "the"],
    'Say how often with "a": once a week, twice a day.',
  ),
  choiceExercise(
    "art-4",
    "This is ___ best restaurant in Harbor Town.",
    "the",
    ["a", "the", "an"],
    'Superlatives take "the": the best, the biggest.',
  ),
  listenExercise(
    "art-5",
    "I need an umbrella and a map.",
    '"An" before a vowel sound, "a" before a consonant sound.',
  ),
  speakExercise(
    "art-6",
    "The ship leaves in an hour.",
    '"The" for the ship we both know; "an" before the vowel sound of "hour".',
  ),
];
