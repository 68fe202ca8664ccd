import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "can-1",
    "___ I borrow your umbrella? It's pouring outside.",
    "Could",
    ["Would", "Could", "Will"],
    '"Could I...?" asks for permission politely.',
  ),
  choiceExercise(
    "can-2",
    "Is it okay if I ___ a photo of the palace?",
    "take",
    ["make", "do", "take"],
    'In English you "take" a photo; you never "make" one.',
  ),
  choiceExercise(
    "can-3",
    "Do you mind if I ___ here?",
    "sit",
    ["sit", "sitting", "to sit"],
    '"Do you mind if I" is followed by the present: if I sit.',
  ),
  choiceExercise(
    "can-4",
    "Can I ___ a room for two nights?",
    "book",
    ["mark", "book", "schedule"],
    'You "book" a room or a table; "mark" is never used for this.',
  ),
  listenExercise(
    "can-5",
    "Can I pay with my phone here?",
    '"Can I...?" is the simplest way to ask for permission.',
  ),
  speakExercise(
    "can-6",
    "Would it be possible to change my seat?",
    '"Would it be possible to..." is a very polite request.',
  ),
];
