import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "if-1",
    "If it ___ tomorrow, we'll stay at the hotel and watch a movie.",
    "rains",
    ["will rain", "rains", "rained"],
    'For a real future, use the present after "if": if it rains.',
  ),
  choiceExercise(
    "if-2",
    "If I ___ a million dollars, I would buy a house in California.",
    "had",
    ["have", "had", "would have"],
    'An imagined situation takes the past after "if": if I had.',
  ),
  choiceExercise(
    "if-3",
    "If I ___ you, I would rent a car for the road trip.",
    "were",
    ["am", "be", "were"],
    '"If I were you" is the usual way to give advice.',
  ),
  choiceExercise(
    "if-4",
    "If you ___ the game last night, you would have loved it.",
    "had seen",
    ["had seen", "saw", "have seen"],
    "For a past that did not happen: if + had + past participle.",
  ),
  listenExercise(
    "if-5",
    "If you need anything, just give me a call.",
    '"If" + the present makes a real offer.',
  ),
  speakExercise(
    "if-6",
    "If I had more time, I would visit every state.",
    "If + past, then would + verb: an imagined situation.",
  ),
];
