import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "dir-1",
    "Could you tell me how ___ to the British Museum?",
    "to get",
    ["to get", "getting", "get"],
    '"How to get to..." is a short, polite way to ask the way.',
  ),
  choiceExercise(
    "dir-2",
    "Go past the church, and you ___ see the station on your left.",
    "will",
    ["would", "will", "did"],
    'A real result in the future takes "will".',
  ),
  choiceExercise(
    "dir-3",
    "Take the bus ___ stops outside the hotel.",
    "that",
    ["who", "that", "where"],
    '"That" begins a relative clause about a thing: the bus that stops here.',
  ),
  choiceExercise(
    "dir-4",
    "If you get lost, ___ me and I'll come and find you.",
    "call",
    ["will call", "calling", "call"],
    'After an "if" part, a request uses the base verb: call me.',
  ),
  listenExercise(
    "dir-5",
    "Do you know where the nearest cash machine is?",
    'Inside "Do you know...", keep the normal word order: where the cash machine is.',
  ),
  speakExercise(
    "dir-6",
    "If you reach the river, you have gone too far.",
    '"You have gone too far" looks back from the moment you reach the river.',
  ),
];
