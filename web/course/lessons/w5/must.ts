import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "must-1",
    "You ___ have told me it was a holiday; I came all this way for nothing!",
    "should",
    ["must", "should", "would"],
    '"Should have" + past participle criticises something that did not happen.',
  ),
  choiceExercise(
    "must-2",
    "We ___ have brought so much cash; everywhere takes cards.",
    "needn't",
    ["mustn't", "needn't", "couldn't"],
    '"Needn\'t have" + past participle: you did it, but it was not necessary.',
  ),
  choiceExercise(
    "must-3",
    "She ___ be at home; the lights are off and her car is gone.",
    "can't",
    ["can't", "mustn't", "shouldn't"],
    '"Can\'t be" is a deduction that something is impossible; "mustn\'t" is a rule.',
  ),
  choiceExercise(
    "must-4",
    "You'd ___ hurry, or you'll miss the last train.",
    "better",
    ["better", "rather", "best"],
    '"You\'d better" + base verb is strong advice with a warning.',
  ),
  listenExercise(
    "must-5",
    "He must have missed the bus; he's never this late.",
    '"Must have" + past participle is a sure guess about the past.',
  ),
  speakExercise(
    "must-6",
    "You don't have to tip here; it isn't expected.",
    '"Don\'t have to" means it is not necessary, not that it is forbidden.',
  ),
];
