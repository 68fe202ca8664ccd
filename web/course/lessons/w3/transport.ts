import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "trans-1",
    "You can get ___ the bus at the next stop.",
    "off",
    ["off", "out", "down"],
    "Buses and trains: you get on and you get off.",
  ),
  choiceExercise(
    "trans-2",
    "Excuse me, is this the right platform ___ Oxford?",
    "for",
    ["of", "for", "by"],
    'A train "for" a place is going there.',
  ),
  choiceExercise(
    "trans-3",
    "We went to Greenwich ___ boat, and it was lovely.",
    "by",
    ["in", "with", "by"],
    'Say how you travel with "by": by boat, by train, by bus.',
  ),
  choiceExercise(
    "trans-4",
    "How long does it ___ to get to Camden from here?",
    "take",
    ["last", "take", "spend"],
    'Use "take" for travel time: it takes twenty minutes.',
  ),
  listenExercise(
    "trans-5",
    "Could I have a single ticket to the airport, please?",
    'A "single" goes one way; a "return" goes there and back.',
  ),
  speakExercise(
    "trans-6",
    "The next train leaves from platform three.",
    'Trains leave "from" a platform.',
  ),
];
