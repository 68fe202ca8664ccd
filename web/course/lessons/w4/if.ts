import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "if-1",
    "If we ___ earlier, we wouldn't have missed the flight.",
    "had left",
    ["left", "had left", "would leave"],
    "The third conditional: if + had + past participle, then would have + past participle.",
  ),
  choiceExercise(
    "if-2",
    "If I had taken that job, I ___ in Los Angeles now.",
    "would be living",
    ["would be living", "would have lived", "will live"],
    "A mixed conditional joins a past cause to a present result: I would be living there now.",
  ),
  choiceExercise(
    "if-3",
    "You won't get a table on a Friday ___ you book ahead.",
    "unless",
    ["if", "when", "unless"],
    '"Unless" means "if not": unless you book, you will not get a table.',
  ),
  choiceExercise(
    "if-4",
    "I wish I ___ so much money on the trip.",
    "hadn't spent",
    ["didn't spend", "hadn't spent", "don't spend"],
    '"I wish" + the past perfect is a regret about the past.',
  ),
  listenExercise(
    "if-5",
    "If you had told me, I would have picked you up.",
    "The third conditional imagines a past that did not happen.",
  ),
  speakExercise(
    "if-6",
    "As long as it doesn't rain, the game will go ahead.",
    '"As long as" means only if.',
  ),
];
