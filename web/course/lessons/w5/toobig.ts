import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "too-1",
    "The tickets sold out far too quickly ___ us to get any.",
    "for",
    ["to", "for", "that"],
    '"Too ... for someone to do" says who could not do it.',
  ),
  choiceExercise(
    "too-2",
    "It was ___ a long line that we gave up and left.",
    "such",
    ["so", "such", "too"],
    '"Such a" + noun + "that" shows a result; with an adjective alone, use "so".',
  ),
  choiceExercise(
    "too-3",
    "There were hardly ___ seats for everyone on the bus.",
    "enough",
    ["enough", "too", "so"],
    '"Hardly enough" means almost not enough.',
  ),
  choiceExercise(
    "too-4",
    "The path up the mountain was too steep for us ___.",
    "to climb",
    ["climbing", "to climb it", "to climb"],
    'After "too ... to", do not repeat the object: too steep to climb, not to climb it.',
  ),
  listenExercise(
    "too-5",
    "The soup was so spicy that I couldn't finish it.",
    '"So" + adjective + "that" gives the result.',
  ),
  speakExercise(
    "too-6",
    "We didn't leave early enough to catch the last train.",
    '"Enough" goes after an adverb too: early enough.',
  ),
];
