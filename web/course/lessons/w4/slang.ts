import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "slang-1",
    "I'm ___. I didn't sleep at all last night.",
    "beat",
    ["broke", "beat", "cheap"],
    '"I\'m beat" means I am very tired.',
  ),
  choiceExercise(
    "slang-2",
    "Sorry, I can't go out tonight. I'm totally ___ until payday.",
    "broke",
    ["broke", "beat", "chill"],
    '"Broke" means you have no money.',
  ),
  choiceExercise(
    "slang-3",
    "Do you want to ___ out at my place on Saturday?",
    "hang",
    ["stay", "spend", "hang"],
    '"Hang out" means spend free time together.',
  ),
  choiceExercise(
    "slang-4",
    "My new roommate is really ___; we get along great.",
    "chill",
    ["cold", "chill", "beat"],
    'A "chill" person is relaxed and easygoing.',
  ),
  listenExercise(
    "slang-5",
    "What's up, man? Long time no see!",
    '"What\'s up?" is a casual "How are you?".',
  ),
  speakExercise(
    "slang-6",
    "That road trip was awesome. We should do it again.",
    '"Awesome" is an everyday American word for very good.',
  ),
];
