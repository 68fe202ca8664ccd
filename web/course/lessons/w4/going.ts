import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "going-1",
    "Look at those dark clouds! It's ___ rain.",
    "going to",
    ["going to", "will", "go to"],
    'Use "going to" when you can see that something is about to happen.',
  ),
  choiceExercise(
    "going-2",
    "We're out of milk? Don't worry, I ___ buy some on my way home.",
    "will",
    ["am", "will", "going"],
    'Use "will" for a decision you make as you speak.',
  ),
  choiceExercise(
    "going-3",
    "We ___ to drive to the Grand Canyon next summer; we've already rented the car.",
    "are going",
    ["will", "go", "are going"],
    '"Going to" is for plans you have already made.',
  ),
  choiceExercise(
    "going-4",
    "I think our team ___ win the game tonight.",
    "will",
    ["will", "are", "going"],
    'Use "will" after "I think" for a prediction.',
  ),
  listenExercise(
    "going-5",
    "We are going to see a musical tomorrow night.",
    '"Going to" for a plan: the tickets are already bought.',
  ),
  speakExercise(
    "going-6",
    "I will call you as soon as I land in New York.",
    'After "as soon as", use the present, not "will": as soon as I land.',
  ),
];
