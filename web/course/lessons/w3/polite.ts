import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "polite-1",
    "Could you tell me where the nearest station ___?",
    "is",
    ["is", "is it", "does"],
    "In a question inside a polite question, the verb comes after the subject: where the station is.",
  ),
  choiceExercise(
    "polite-2",
    "Would you mind if I ___ the window? It's a bit warm in here.",
    "opened",
    ["opening", "will open", "opened"],
    '"Would you mind if I" is usually followed by the past: if I opened.',
  ),
  choiceExercise(
    "polite-3",
    "I was ___ if you could help me with my suitcase.",
    "wondering",
    ["wonder", "wondering", "wondered"],
    '"I was wondering if you could..." is a very polite way to ask for help.',
  ),
  choiceExercise(
    "polite-4",
    "Do you happen to know ___ the museum opens on Sundays?",
    "whether",
    ["whether", "that", "what"],
    'Use "whether" or "if" for a yes or no question inside another question.',
  ),
  listenExercise(
    "polite-5",
    "Would you mind waiting here until the manager arrives?",
    '"Would you mind" + -ing politely asks someone to do something.',
  ),
  speakExercise(
    "polite-6",
    "I would be grateful if you could send me the details.",
    '"I would be grateful if you could..." is a polite request in formal English.',
  ),
];
