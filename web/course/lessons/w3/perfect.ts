import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "perf-1",
    "Have you ever ___ fish and chips by the sea?",
    "eaten",
    ["ate", "eat", "eaten"],
    'After "have", use the past participle: have you ever eaten?',
  ),
  choiceExercise(
    "perf-2",
    "I have ___ been to a football match in London.",
    "never",
    ["ever", "never", "yet"],
    '"Never" means not at any time; "ever" is for questions.',
  ),
  choiceExercise(
    "perf-3",
    "She has lived in London ___ 2019.",
    "since",
    ["since", "for", "ago"],
    '"Since" + a starting point; "for" + a length of time.',
  ),
  choiceExercise(
    "perf-4",
    "___ you ever seen a show in the West End?",
    "Have",
    ["Did", "Do", "Have"],
    'Ask about experiences with "Have you ever" + past participle.',
  ),
  listenExercise(
    "perf-5",
    "I have never been on a double-decker bus.",
    '"Have never been" tells an experience you have not had.',
  ),
  speakExercise(
    "perf-6",
    "Have you ever been to the Tower of London?",
    '"Been to" means you went there and came back.',
  ),
];
