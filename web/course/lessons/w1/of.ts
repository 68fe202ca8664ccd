import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "of-1",
    "I would like a cup ___ coffee, please.",
    "of",
    ["from", "to", "of"],
    'Amounts take "of": a cup of coffee, a bag of apples.',
  ),
  choiceExercise(
    "of-2",
    "___ tractor is red and very old.",
    "Farmer Hank's",
    ["Of Farmer Hank", "Farmer Hank's", "The Farmer Hank"],
    "For a person's things, use 's, not \"of\": Farmer Hank's tractor.",
  ),
  choiceExercise(
    "of-3",
    "Most ___ the cows are in the barn now.",
    "of",
    ["of", "from", "the"],
    '"Most of" and "some of" come before "the": most of the cows. With "all", "of" may go: all the cows.',
  ),
  choiceExercise(
    "of-4",
    "Rosa is a good friend of ___.",
    "mine",
    ["me", "my", "mine"],
    'Say "a friend of mine", not "a friend of me".',
  ),
  listenExercise(
    "of-5",
    "I would like a glass of milk.",
    'A glass of, a cup of, a piece of: "of" joins the amount and the thing.',
  ),
  speakExercise(
    "of-6",
    "We sell a lot of eggs at the market.",
    '"A lot of" works for things you can count and things you cannot.',
  ),
];
