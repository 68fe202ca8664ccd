import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "much-1",
    "How ___ bags are you taking on the ferry?",
    "many",
    ["much", "many", "lot"],
    'Things you can count take "many": how many bags?',
  ),
  choiceExercise(
    "much-2",
    "There isn't ___ time before the train leaves.",
    "much",
    ["much", "many", "few"],
    'You cannot count time, so use "much".',
  ),
  choiceExercise(
    "much-3",
    "How ___ is this bottle of water?",
    "much",
    ["many", "cost", "much"],
    'Ask the price with "How much is...?"',
  ),
  choiceExercise(
    "much-4",
    "There are ___ boats in the harbor today.",
    "a lot of",
    ["much", "a lot of", "a lot"],
    '"A lot of" works with things you can and cannot count.',
  ),
  listenExercise(
    "much-5",
    "How many people work at the port?",
    "People can be counted: how many people?",
  ),
  speakExercise(
    "much-6",
    "We don't have much time.",
    '"Much" is common in negatives and questions: not much time.',
  ),
];
