import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "must-1",
    "You don't ___ pay; the museum is free on Sundays.",
    "have to",
    ["have to", "must", "should"],
    '"Don\'t have to" means it is not necessary.',
  ),
  choiceExercise(
    "must-2",
    "You ___ smoke inside the station. It's against the law.",
    "mustn't",
    ["don't have to", "mustn't", "shouldn't to"],
    '"Mustn\'t" means it is not allowed; "don\'t have to" means it is not necessary.',
  ),
  choiceExercise(
    "must-3",
    "She ___ work on Saturday, so she can't come to karaoke.",
    "has to",
    ["must to", "have to", "has to"],
    'With he, she or it, say "has to".',
  ),
  choiceExercise(
    "must-4",
    "You look tired. You ___ go to bed early tonight.",
    "should",
    ["should", "should to", "must to"],
    '"Should" gives advice and takes the base verb, with no "to".',
  ),
  listenExercise(
    "must-5",
    "We have to leave before the last train at midnight.",
    '"Have to" is a need that comes from the situation.',
  ),
  speakExercise(
    "must-6",
    "You should book the bus tickets in advance.",
    '"You should" is a friendly way to give advice.',
  ),
];
