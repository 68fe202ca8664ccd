import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "to-1",
    "Farmer Hank goes ___ the market every Saturday.",
    "to",
    ["in", "to", "at"],
    'Use "to" for the place you go: go to the market.',
  ),
  choiceExercise(
    "to-2",
    "I came to the farm ___ see the horses.",
    "to",
    ["for", "of", "to"],
    'To say why you do something, use "to" + a verb, not "for": I came to see.',
  ),
  choiceExercise(
    "to-3",
    "Please say hello ___ your mother for me.",
    "to",
    ["to", "for", "with"],
    'The person who gets something takes "to": say hello to, give to, send to.',
  ),
  choiceExercise(
    "to-4",
    "The café is open from Monday ___ Friday.",
    "to",
    ["at", "in", "to"],
    '"From ... to ..." gives the start and the end: from Monday to Friday.',
  ),
  listenExercise(
    "to-5",
    "I need to talk to the team.",
    'Two uses of "to": before a verb, and to a person.',
  ),
  speakExercise(
    "to-6",
    "I want to go to the market today.",
    "Want to + a verb, and go to + a place.",
  ),
];
