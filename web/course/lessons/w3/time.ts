import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "time-1",
    "The tour starts at half ___ seven.",
    "past",
    ["past", "to", "on"],
    'British English says "half past seven" for 7:30.',
  ),
  choiceExercise(
    "time-2",
    "The museum is closed ___ Christmas Day.",
    "on",
    ["in", "at", "on"],
    'One day takes "on": on Christmas Day, on Monday.',
  ),
  choiceExercise(
    "time-3",
    "My flight home is on the ___ of May.",
    "third",
    ["three", "third", "thirty"],
    "Dates use ordinal numbers: the third of May.",
  ),
  choiceExercise(
    "time-4",
    "I'll be in London ___ Friday, and then I fly home.",
    "until",
    ["since", "until", "to"],
    '"Until" says when something stops: until Friday.',
  ),
  listenExercise(
    "time-5",
    "The concert starts at half past eight tonight.",
    'Clock times take "at": at half past eight.',
  ),
  speakExercise(
    "time-6",
    "My birthday is on the twenty-first of March.",
    'Say dates as "the" + ordinal + "of" + month.',
  ),
];
