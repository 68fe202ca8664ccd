import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "slang-1",
    "Taking the job was a no-___; the pay is amazing.",
    "brainer",
    ["brainer", "thinker", "minder"],
    'A "no-brainer" is a choice so easy that you hardly need to think.',
  ),
  choiceExercise(
    "slang-2",
    "I'm on the ___ about the concert; it's expensive, but it could be fun.",
    "fence",
    ["wall", "fence", "line"],
    '"On the fence" means not able to decide.',
  ),
  choiceExercise(
    "slang-3",
    "He said he'd come, but he ___ on us at the last minute.",
    "bailed",
    ["bailed", "dropped", "left"],
    'To "bail on" someone is to cancel plans with them at the last minute.',
  ),
  choiceExercise(
    "slang-4",
    "It's getting late. We should hit the ___.",
    "road",
    ["street", "way", "road"],
    '"Hit the road" means leave, or start a journey.',
  ),
  listenExercise(
    "slang-5",
    "He must be swamped; he hasn't answered my texts all day.",
    '"Swamped" means very busy; "must be" is a guess you feel sure about.',
  ),
  speakExercise(
    "slang-6",
    "No worries, I've got your back.",
    '"I\'ve got your back" means I will help and support you.',
  ),
];
