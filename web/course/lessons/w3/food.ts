import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "food-1",
    "Good evening. Are you ready to ___?",
    "order",
    ["ask", "request", "order"],
    'Waiters ask "Are you ready to order?"',
  ),
  choiceExercise(
    "food-2",
    "I'm really ___. I haven't eaten since breakfast.",
    "hungry",
    ["full", "hungry", "hunger"],
    '"Hungry" is the adjective; "hunger" is the noun.',
  ),
  choiceExercise(
    "food-3",
    "Would you like sparkling or ___ water?",
    "still",
    ["still", "quiet", "calm"],
    '"Still" water has no bubbles; "sparkling" water has bubbles.',
  ),
  choiceExercise(
    "food-4",
    "We'd like to book a table ___ four at eight o'clock.",
    "for",
    ["to", "for", "of"],
    'Book a table "for" the number of people.',
  ),
  listenExercise(
    "food-5",
    "Could we have a pot of tea for two?",
    'A "pot of tea" is tea served in a teapot.',
  ),
  speakExercise(
    "food-6",
    "Does this dish have any nuts in it?",
    "Ask about what is in a dish before you order.",
  ),
];
