import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "small-1",
    "How long ___ you lived in London?",
    "have",
    ["have", "did", "are"],
    '"How long have you...?" asks about a time that runs up to now.',
  ),
  choiceExercise(
    "small-2",
    "I moved here two years ago, and I ___ it ever since.",
    "have loved",
    ["loved", "have loved", "love"],
    '"Ever since" runs from then up to now, so it takes the present perfect.',
  ),
  choiceExercise(
    "small-3",
    "The neighbour ___ lives upstairs is a chef at a hotel.",
    "who",
    ["which", "who", "whose"],
    '"Who" begins a relative clause about a person: the neighbour who lives upstairs.',
  ),
  choiceExercise(
    "small-4",
    "If you could live anywhere in the world, where ___ you go?",
    "would",
    ["will", "did", "would"],
    'An imagined choice takes "if" + past, then "would" + verb.',
  ),
  listenExercise(
    "small-5",
    "We met at a party that a friend of mine organised.",
    '"That a friend of mine organised" tells you which party it was.',
  ),
  speakExercise(
    "small-6",
    "Have you been anywhere interesting since you arrived?",
    'The present perfect with "since" asks about the time from then until now.',
  ),
];
