import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "trans-1",
    "We need to set ___ early to catch the first train.",
    "off",
    ["up", "off", "away"],
    '"Set off" means start a journey.',
  ),
  choiceExercise(
    "trans-2",
    "Sorry we're late; our train was held ___ outside Oxford.",
    "up",
    ["on", "in", "up"],
    '"Be held up" means be delayed.',
  ),
  choiceExercise(
    "trans-3",
    "If we ___ this bus, we will have to wait half an hour.",
    "miss",
    ["will miss", "miss", "missed"],
    'In a first conditional, the "if" part takes the present: if we miss.',
  ),
  choiceExercise(
    "trans-4",
    "Don't forget to check ___ at least two hours before your flight.",
    "in",
    ["in", "on", "up"],
    '"Check in" means show your ticket and leave your bags at the airport or the hotel desk.',
  ),
  listenExercise(
    "trans-5",
    "Our taxi broke down, so we walked the rest of the way.",
    'A car or a machine that stops working "breaks down".',
  ),
  speakExercise(
    "trans-6",
    "If the traffic is bad, we will take the Tube instead.",
    'If + present, then "will" + verb: a real plan for the future.',
  ),
];
