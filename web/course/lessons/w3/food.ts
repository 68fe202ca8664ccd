import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "food-1",
    "If I ___ you, I'd try the steak and ale pie.",
    "were",
    ["am", "were", "would be"],
    '"If I were you, I would..." is a common way to give advice.',
  ),
  choiceExercise(
    "food-2",
    "Is that the dish ___ comes with mushy peas?",
    "which",
    ["which", "who", "what"],
    '"Which" begins a relative clause about a thing.',
  ),
  choiceExercise(
    "food-3",
    "Have you ___ what you'd like to order?",
    "decided",
    ["decide", "decided", "deciding"],
    '"Have you decided...?" asks whether the choice is made now.',
  ),
  choiceExercise(
    "food-4",
    "I'm trying to cut ___ on sugar, so no pudding for me.",
    "down",
    ["off", "out", "down"],
    '"Cut down on" means eat or drink less of something.',
  ),
  listenExercise(
    "food-5",
    "The restaurant that my friend recommended was fully booked.",
    '"That my friend recommended" tells you which restaurant it was.',
  ),
  speakExercise(
    "food-6",
    "If the kitchen is still open, we will order dessert.",
    'A first conditional: "if" + present, then "will" + verb.',
  ),
];
