import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "explain-1",
    "I don't know the word, but it's a thing ___ you use to open bottles.",
    "that",
    ["what", "who", "that"],
    'Use "a thing that..." to describe an object you cannot name.',
  ),
  choiceExercise(
    "explain-2",
    "It's a kind ___ soup with noodles and beef.",
    "of",
    ["from", "of", "like"],
    '"It\'s a kind of..." helps you describe something new.',
  ),
  choiceExercise(
    "explain-3",
    "What I ___ is that the train leaves earlier on Sundays.",
    "mean",
    ["mean", "want say", "means"],
    '"What I mean is..." lets you say something again more clearly.',
  ),
  choiceExercise(
    "explain-4",
    "In other ___, the museum is free for students.",
    "words",
    ["ways", "words", "forms"],
    '"In other words" brings in a simpler way to say the same thing.',
  ),
  listenExercise(
    "explain-5",
    "It is like a pancake, but it has vegetables inside.",
    '"It is like..., but..." compares a new thing with one you know.',
  ),
  speakExercise(
    "explain-6",
    "Sorry, let me put that another way.",
    '"Let me put that another way" is a polite way to explain again.',
  ),
];
