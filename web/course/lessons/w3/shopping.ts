import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "shop-1",
    "Is this the shop ___ sells vintage clothes?",
    "that",
    ["what", "that", "where"],
    '"That" or "which" begins a relative clause about a thing.',
  ),
  choiceExercise(
    "shop-2",
    "If you keep the receipt, you ___ get a refund.",
    "can",
    ["can", "could have", "would"],
    "A first conditional gives a real result: if you keep it, you can get a refund.",
  ),
  choiceExercise(
    "shop-3",
    "That's the market ___ I bought my scarf.",
    "where",
    ["which", "where", "who"],
    '"Where" begins a relative clause about a place.',
  ),
  choiceExercise(
    "shop-4",
    "Can I try this jumper ___ before I buy it?",
    "on",
    ["on", "in", "out"],
    'You "try on" clothes to see if they fit.',
  ),
  listenExercise(
    "shop-5",
    "If you buy two, that comes to twelve pounds fifty.",
    'Shop assistants say "that comes to" for the total.',
  ),
  speakExercise(
    "shop-6",
    "If it doesn't fit, can I bring it back?",
    '"Bring back" means return something to the shop.',
  ),
];
