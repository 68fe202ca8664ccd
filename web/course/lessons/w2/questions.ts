import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "ques-1",
    "Excuse me, where ___ the nearest train station?",
    "is",
    ["is", "are", "does"],
    'One place takes "is": where is the station?',
  ),
  choiceExercise(
    "ques-2",
    "What time ___ the ferry leave?",
    "does",
    ["is", "does", "do"],
    'With he, she or it in the present, ask with "does" + the base verb.',
  ),
  choiceExercise(
    "ques-3",
    "___ are you from?",
    "Where",
    ["What", "When", "Where"],
    'Ask "Where are you from?" to learn a person\'s country.',
  ),
  choiceExercise(
    "ques-4",
    "How long ___ you staying in Harbor Town?",
    "are",
    ["are", "do", "is"],
    'With an -ing verb, the question uses "be": are you staying?',
  ),
  listenExercise(
    "ques-5",
    "Where can I buy a ticket for the ferry?",
    '"Where can I...?" asks for the place to do something.',
  ),
  speakExercise(
    "ques-6",
    "What time does the restaurant open?",
    "Question order: what time + does + the restaurant + open.",
  ),
];
