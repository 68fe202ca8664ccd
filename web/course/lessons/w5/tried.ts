import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "tried-1",
    "Have you ___ the spicy rice cakes yet?",
    "tried",
    ["try", "tried", "trying"],
    '"Have you tried...?" asks if someone has tasted or done something.',
  ),
  choiceExercise(
    "tried-2",
    "I've never ___ such good barbecue.",
    "had",
    ["had", "have", "having"],
    'After "have never", use the past participle: never had.',
  ),
  choiceExercise(
    "tried-3",
    "Have you ever tried ___ a hanbok?",
    "wearing",
    ["wear", "to wearing", "wearing"],
    '"Try" + -ing means do something to see what it is like.',
  ),
  choiceExercise(
    "tried-4",
    "I ___ bibimbap last night, and it was delicious.",
    "tried",
    ["have tried", "tried", "have try"],
    'With a finished time like "last night", use the past simple.',
  ),
  listenExercise(
    "tried-5",
    "Have you tried the street food at the night market?",
    '"Tried" here means tasted.',
  ),
  speakExercise(
    "tried-6",
    "I have tried many dishes here, but this one is my favorite.",
    "The present perfect tells experiences up to now.",
  ),
];
