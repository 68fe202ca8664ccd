import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "can-1",
    "Visitors are not ___ to take photos inside the temple.",
    "allowed",
    ["let", "allowed", "can"],
    '"Be allowed to" is the passive way to talk about permission.',
  ),
  choiceExercise(
    "can-2",
    "You're not ___ to wear shoes inside a hanok.",
    "supposed",
    ["supposed", "suppose", "supposing"],
    '"Be supposed to" tells you what the rules or customs expect.',
  ),
  choiceExercise(
    "can-3",
    "The guard told us that we ___ go into that hall.",
    "couldn't",
    ["won't", "couldn't", "don't"],
    'In reported speech, "can\'t" usually becomes "couldn\'t".',
  ),
  choiceExercise(
    "can-4",
    "Is it all right if I ___ my bag here for an hour?",
    "leave",
    ["leaving", "will leave", "leave"],
    '"Is it all right if I" takes the present: if I leave.',
  ),
  listenExercise(
    "can-5",
    "Bags must be left at the entrance before you go in.",
    'A passive rule: "must be left" says what has to happen to the bags.',
  ),
  speakExercise(
    "can-6",
    "Would it be possible to change my seat?",
    '"Would it be possible to..." is a very polite request.',
  ),
];
