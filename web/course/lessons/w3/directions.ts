import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "dir-1",
    "Go straight ___ and take the second left.",
    "on",
    ["on", "in", "to"],
    '"Go straight on" means keep going forward.',
  ),
  choiceExercise(
    "dir-2",
    "The museum is ___ the bank and the post office.",
    "between",
    ["among", "inside", "between"],
    '"Between" is for a place with one thing on each side.',
  ),
  choiceExercise(
    "dir-3",
    "Turn left ___ the traffic lights.",
    "at",
    ["in", "at", "on"],
    'Use "at" for the point where you turn: at the lights, at the corner.',
  ),
  choiceExercise(
    "dir-4",
    "Excuse me, how do I ___ to Trafalgar Square?",
    "get",
    ["get", "arrive", "reach"],
    'Ask the way with "How do I get to...?"',
  ),
  listenExercise(
    "dir-5",
    "It is about five minutes on foot from here.",
    '"On foot" means walking.',
  ),
  speakExercise(
    "dir-6",
    "Take the first right and go past the church.",
    '"Go past" means walk by something without stopping.',
  ),
];
