import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "taste-1",
    "This stew has a lot of chili in it, so it's very ___.",
    "spicy",
    ["sweet", "spicy", "sour"],
    '"Spicy" food has chili that makes your mouth burn.',
  ),
  choiceExercise(
    "taste-2",
    "I put too much salt in the soup; now it's far too ___.",
    "salty",
    ["salt", "sweet", "salty"],
    '"Salty" is the adjective for food with a lot of salt.',
  ),
  choiceExercise(
    "taste-3",
    "Green tea tastes a bit ___ if it brews for too long.",
    "bitter",
    ["bitter", "sweet", "salty"],
    '"Bitter" is the sharp taste of strong tea or dark chocolate.',
  ),
  choiceExercise(
    "taste-4",
    "These rice cakes are chewy and a little ___, like candy.",
    "sweet",
    ["sour", "sweet", "bitter"],
    '"Sweet" is the taste of sugar, honey and candy.',
  ),
  listenExercise(
    "taste-5",
    "The fried chicken here is crispy and a little spicy.",
    '"Crispy" food is hard on the outside and crunches when you bite it.',
  ),
  speakExercise(
    "taste-6",
    "This broth is rich, but it's not too salty.",
    '"Rich" food has a strong, full taste.',
  ),
];
