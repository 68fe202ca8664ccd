import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "phrasal-1",
    "Can you ___ me up at the airport at six?",
    "pick",
    ["pick", "take", "catch"],
    '"Pick someone up" means go and get them, usually by car.',
  ),
  choiceExercise(
    "phrasal-2",
    "We ran ___ of gas in the middle of the desert.",
    "out",
    ["off", "out", "away"],
    '"Run out of" means to have no more of something.',
  ),
  choiceExercise(
    "phrasal-3",
    "I'm looking ___ to the game on Saturday.",
    "forward",
    ["front", "after", "forward"],
    '"Look forward to" means to wait happily for something.',
  ),
  choiceExercise(
    "phrasal-4",
    "Please ___ out this form before you see the doctor.",
    "fill",
    ["complete", "fill", "full"],
    '"Fill out" a form means write your details in it.',
  ),
  listenExercise(
    "phrasal-5",
    "Let's check out the new burger place downtown.",
    '"Check out" here means go and see something new.',
  ),
  speakExercise(
    "phrasal-6",
    "I need to figure out how to get to the stadium.",
    '"Figure out" means understand or find the answer.',
  ),
];
