import { britishChoice, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  britishChoice(
    "br-1",
    "Take the ___ to the fifth floor.",
    "lift",
    ["lift", "elevator", "stairs"],
    "British: lift. American: elevator.",
  ),
  britishChoice(
    "br-2",
    "We live in a small ___ near the park.",
    "flat",
    ["apartment", "flat", "floor"],
    "British: flat. American: apartment.",
  ),
  britishChoice(
    "br-3",
    "Can we have the ___, please? We'd like to pay.",
    "bill",
    ["check", "note", "bill"],
    "British: the bill. American: the check.",
  ),
  britishChoice(
    "br-4",
    "There was a long ___ outside the museum.",
    "queue",
    ["line", "queue", "file"],
    'British: queue. American: line. "File" is a false friend.',
  ),
  listenExercise(
    "br-5",
    "Mind the gap when you get off the train.",
    'A famous Underground warning: "mind" means be careful of.',
  ),
  speakExercise(
    "br-6",
    "Shall we get a takeaway tonight?",
    'A "takeaway" is British for food you buy and eat at home; Americans say "takeout".',
  ),
];
