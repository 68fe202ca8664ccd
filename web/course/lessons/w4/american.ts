import { americanChoice, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  americanChoice(
    "us-1",
    "We took the ___ to Times Square.",
    "subway",
    ["underground", "subway", "tunnel"],
    "American: the subway. British: the Underground.",
  ),
  americanChoice(
    "us-2",
    "Let's stop at the ___ station; the tank is almost empty.",
    "gas",
    ["gas", "petrol", "bus"],
    "American: gas station. British: petrol station.",
  ),
  americanChoice(
    "us-3",
    "Please take out the ___ before you go to bed.",
    "trash",
    ["rubbish", "dust", "trash"],
    "American: trash. British: rubbish.",
  ),
  americanChoice(
    "us-4",
    "A cheeseburger and ___, please.",
    "fries",
    ["chips", "fries", "crisps"],
    "American: fries. British: chips.",
  ),
  listenExercise(
    "us-5",
    "We can take the subway downtown and walk from there.",
    '"Downtown" is the center of an American city.',
  ),
  speakExercise(
    "us-6",
    "Can I get a large soda to go?",
    '"To go" is American for food or drink you take with you.',
  ),
];
