import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "perf-1",
    "I ___ to Edinburgh last summer, and I loved it.",
    "went",
    ["have gone", "went", "have been"],
    'A finished time such as "last summer" takes the past simple: I went.',
  ),
  choiceExercise(
    "perf-2",
    "Have you booked the tickets for the show ___?",
    "yet",
    ["yet", "ever", "since"],
    '"Yet" goes at the end of questions and negatives in the present perfect.',
  ),
  choiceExercise(
    "perf-3",
    "We have known each other ___ ten years.",
    "for",
    ["since", "for", "during"],
    '"For" + a length of time; "since" + the moment it started.',
  ),
  choiceExercise(
    "perf-4",
    "I've ___ finished my essay, so I can come out now.",
    "just",
    ["yet", "ever", "just"],
    '"Just" means a very short time ago; it goes between "have" and the past participle.',
  ),
  listenExercise(
    "perf-5",
    "When did you arrive, and how long have you been here?",
    '"When" asks about a finished moment (past simple); "how long" runs up to now (present perfect).',
  ),
  speakExercise(
    "perf-6",
    "I have already seen that play, so let's choose another one.",
    '"Already" says that something has happened sooner than expected.',
  ),
];
