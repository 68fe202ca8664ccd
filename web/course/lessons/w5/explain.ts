import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "explain-1",
    "It's a kind of paste ___ from fermented soybeans.",
    "made",
    ["making", "made", "make"],
    'A short passive: "a paste made from..." means a paste that is made from...',
  ),
  choiceExercise(
    "explain-2",
    "She explained that the palace ___ closed on Tuesdays.",
    "was",
    ["were", "was", "be"],
    'Reported speech moves the tense back: "it is closed" becomes "it was closed".',
  ),
  choiceExercise(
    "explain-3",
    "It's a dish ___ name I can never remember.",
    "whose",
    ["who", "which", "whose"],
    '"Whose" shows that something belongs to the noun before it.',
  ),
  choiceExercise(
    "explain-4",
    "The thing ___, the last bus leaves before midnight.",
    "is",
    ["is", "are", "be"],
    '"The thing is..." brings in the key point you want to explain.',
  ),
  listenExercise(
    "explain-5",
    "It's the kind of place where locals go after work.",
    '"The kind of place where..." describes a place by what happens there.',
  ),
  speakExercise(
    "explain-6",
    "It is said to be the oldest market in Seoul.",
    '"It is said to be..." reports what people believe without saying who.',
  ),
];
