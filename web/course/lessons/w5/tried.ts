import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "tried-1",
    "I've been ___ to book a table here for weeks.",
    "trying",
    ["tried", "trying", "try"],
    'The present perfect continuous, "have been" + -ing, stresses an effort that goes on up to now.',
  ),
  choiceExercise(
    "tried-2",
    "This is the first time I ___ octopus.",
    "have eaten",
    ["eat", "ate", "have eaten"],
    'After "This is the first time", use the present perfect.',
  ),
  choiceExercise(
    "tried-3",
    "If the soup is too spicy, try ___ a little sugar; it often helps.",
    "adding",
    ["to add", "adding", "add"],
    '"Try" + -ing means do something to see if it helps; "try to" means make an effort.',
  ),
  choiceExercise(
    "tried-4",
    "How long have you ___ learning Korean?",
    "been",
    ["been", "being", "be"],
    '"How long have you been + -ing?" asks about an activity that is still going on.',
  ),
  listenExercise(
    "tried-5",
    "I have been meaning to try that restaurant since I arrived.",
    '"I have been meaning to" says you have wanted to do something for a while.',
  ),
  speakExercise(
    "tried-6",
    "Have you had a chance to try the night market yet?",
    '"Have you had a chance to...?" asks politely whether someone has found time for something.',
  ),
];
