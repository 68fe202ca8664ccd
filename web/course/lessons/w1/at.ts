import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "at-1",
    "The market opens ___ seven o'clock.",
    "at",
    ["in", "on", "at"],
    'Clock times take "at": at seven o\'clock.',
  ),
  choiceExercise(
    "at-2",
    "I am ___ the hotel now. Where are you?",
    "at",
    ["at", "on", "to"],
    'Use "at" for the place where you are: at the hotel, at the station.',
  ),
  choiceExercise(
    "at-3",
    "Owls sleep during the day and hunt ___ night.",
    "at",
    ["in", "at", "on"],
    'Say "at night", but "in the morning" and "in the evening".',
  ),
  choiceExercise(
    "at-4",
    "Is Farmer Hank ___ home today?",
    "at",
    ["in", "to", "at"],
    'Say "at home", with no "the".',
  ),
  listenExercise(
    "at-5",
    "Let's meet at the market at noon.",
    '"At" for a meeting place and for a time.',
  ),
  speakExercise(
    "at-6",
    "My brother works at the hotel.",
    "You work at a place: at the hotel, at the bank.",
  ),
];
