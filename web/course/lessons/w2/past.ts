import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "past-1",
    "Yesterday we ___ a big ship in the harbor.",
    "saw",
    ["see", "saw", "seen"],
    'The past of "see" is "saw"; "seen" needs "have" before it.',
  ),
  choiceExercise(
    "past-2",
    "I ___ the last train to the harbor last night.",
    "took",
    ["take", "taked", "took"],
    '"Take" is irregular: take, took, taken.',
  ),
  choiceExercise(
    "past-3",
    "She ___ go to the pharmacy yesterday.",
    "didn't",
    ["didn't", "doesn't", "wasn't"],
    "A past negative is \"didn't\" + the base verb: didn't go.",
  ),
  choiceExercise(
    "past-4",
    "___ you sleep well on the boat last night?",
    "Did",
    ["Were", "Do", "Did"],
    'Past questions start with "Did" + the base verb: did you sleep?',
  ),
  listenExercise(
    "past-5",
    "We arrived at the harbor last night.",
    "Regular verbs add -ed in the past: arrive, arrived.",
  ),
  speakExercise(
    "past-6",
    "I visited the old lighthouse yesterday.",
    "Regular past with -ed: visit, visited.",
  ),
];
