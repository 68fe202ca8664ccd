import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "shop-1",
    "How much ___ the strawberries at this stall?",
    "are",
    ["are", "is", "does"],
    'Plural things take "are": how much are the strawberries?',
  ),
  choiceExercise(
    "shop-2",
    "Can I pay ___ card, or do you only take cash?",
    "by",
    ["in", "on", "by"],
    'Say "pay by card" but "pay in cash".',
  ),
  choiceExercise(
    "shop-3",
    "I'm just ___, thank you.",
    "looking",
    ["seeing", "looking", "watching"],
    "\"I'm just looking\" tells a shop assistant that you don't need help yet.",
  ),
  choiceExercise(
    "shop-4",
    "Could I have a ___ for this jumper, please?",
    "receipt",
    ["receipt", "recipe", "prescription"],
    'A "receipt" is the paper you get when you pay; a "recipe" is for cooking.',
  ),
  listenExercise(
    "shop-5",
    "That comes to twelve pounds fifty.",
    'Shop assistants say "that comes to" for the total.',
  ),
  speakExercise(
    "shop-6",
    "Do you have this in a smaller size?",
    '"Do you have this in..." asks for another size or colour.',
  ),
];
