import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "phrasal-1",
    "I can't put up ___ this noise any longer.",
    "with",
    ["to", "with", "for"],
    '"Put up with" means accept something unpleasant.',
  ),
  choiceExercise(
    "phrasal-2",
    "They had to call ___ the game because of the storm.",
    "off",
    ["off", "out", "down"],
    '"Call off" means cancel.',
  ),
  choiceExercise(
    "phrasal-3",
    "She came ___ with a great idea for the road trip.",
    "up",
    ["out", "over", "up"],
    '"Come up with" means think of an idea or a plan.',
  ),
  choiceExercise(
    "phrasal-4",
    "He was offered a job in Seattle, but he turned it ___.",
    "down",
    ["off", "down", "back"],
    'To "turn down" an offer is to say no to it.',
  ),
  listenExercise(
    "phrasal-5",
    "The police are looking into what happened last night.",
    '"Look into" means find out the facts about something.',
  ),
  speakExercise(
    "phrasal-6",
    "We ran out of gas, so we had to pull over.",
    '"Run out of" means have none left; "pull over" means stop at the side of the road.',
  ),
];
