import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "taste-1",
    "Kimchi is an acquired ___; many people love it only after a few tries.",
    "taste",
    ["flavor", "taste", "smell"],
    'An "acquired taste" is something you learn to like over time.',
  ),
  choiceExercise(
    "taste-2",
    "This soup is a bit ___; it needs more salt.",
    "bland",
    ["bland", "bitter", "rich"],
    '"Bland" food has very little taste.',
  ),
  choiceExercise(
    "taste-3",
    "The noodles are served ___ a spicy sauce on the side.",
    "with",
    ["by", "from", "with"],
    'The passive "are served with" tells you what comes with a dish.',
  ),
  choiceExercise(
    "taste-4",
    "This ___ be the famous black pork; everyone is ordering it.",
    "must",
    ["can't", "must", "mustn't"],
    '"Must be" is a deduction you are sure about from what you can see.',
  ),
  listenExercise(
    "taste-5",
    "The grilled pork has a rich and smoky flavor.",
    '"Smoky" food tastes of the fire it was cooked over; "rich" means strong and full.',
  ),
  speakExercise(
    "taste-6",
    "The sauce has a hint of garlic and a lot of chili.",
    '"A hint of" means a very small amount of a taste.',
  ),
];
