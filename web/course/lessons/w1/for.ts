import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "for-1",
    "This basket of fruit is ___ you.",
    "for",
    ["for", "to", "of"],
    'The person who will get or use something takes "for": this is for you.',
  ),
  choiceExercise(
    "for-2",
    "I have lived on this island ___ ten years.",
    "for",
    ["since", "for", "during"],
    'A length of time takes "for": for ten years. "Since" needs a starting point.',
  ),
  choiceExercise(
    "for-3",
    "Thank you ___ the lovely cheese!",
    "for",
    ["by", "to", "for"],
    'Say "thank you for" + the thing: thank you for the cheese.',
  ),
  choiceExercise(
    "for-4",
    "The farmers are waiting ___ the rain.",
    "for",
    ["to", "for", "by"],
    'You wait for someone or something: "esperar" takes "for".',
  ),
  listenExercise(
    "for-5",
    "This table is for two people.",
    '"For" says who something is meant for.',
  ),
  speakExercise(
    "for-6",
    "Thank you for your help today.",
    "Thank you for + a noun: thank you for your help.",
  ),
];
