import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "better-1",
    "The ___ you practice, the easier it gets.",
    "more",
    ["most", "more", "much"],
    '"The more..., the easier..." links two things that change together.',
  ),
  choiceExercise(
    "better-2",
    "This is by ___ the best pizza in Chicago.",
    "far",
    ["much", "far", "very"],
    '"By far" makes a superlative stronger: by far the best.',
  ),
  choiceExercise(
    "better-3",
    "The subway is nowhere near as crowded ___ it was this morning.",
    "as",
    ["as", "than", "like"],
    '"Nowhere near as ... as" means much less than.',
  ),
  choiceExercise(
    "better-4",
    "Tickets cost twice as ___ as they did last year.",
    "much",
    ["many", "more", "much"],
    '"Twice as much as" compares amounts of money or of things you cannot count.',
  ),
  listenExercise(
    "better-5",
    "It was the tallest building that had ever been built.",
    'After a superlative, use "ever" with a perfect; here it is also passive: had ever been built.',
  ),
  speakExercise(
    "better-6",
    "Boston is not nearly as warm as Miami in winter.",
    '"Not nearly as ... as" means a lot less: Boston is much colder.',
  ),
];
