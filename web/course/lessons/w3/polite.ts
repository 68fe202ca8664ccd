import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "polite-1",
    "___ you tell me the way to the museum, please?",
    "Could",
    ["Could", "Should", "Must"],
    '"Could you...?" is a polite way to ask for help.',
  ),
  choiceExercise(
    "polite-2",
    "I ___ like a table for two by the window, please.",
    "would",
    ["will", "would", "could"],
    '"I would like" is the polite form of "I want".',
  ),
  choiceExercise(
    "polite-3",
    "Would you mind ___ the window? It's a bit warm in here.",
    "opening",
    ["open", "to open", "opening"],
    '"Would you mind" is followed by an -ing verb.',
  ),
  choiceExercise(
    "polite-4",
    "Could I ___ the bill, please?",
    "have",
    ["having", "to have", "have"],
    'After "could", use the base verb: could I have...?',
  ),
  listenExercise(
    "polite-5",
    "Could you speak a little more slowly, please?",
    '"Could you" makes a request softer than a plain order.',
  ),
  speakExercise(
    "polite-6",
    "Would you like some milk in your tea?",
    '"Would you like...?" is how we offer something.',
  ),
];
