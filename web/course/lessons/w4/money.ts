import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "money-1",
    "A ___ is worth twenty-five cents.",
    "quarter",
    ["dime", "quarter", "nickel"],
    "A quarter is 25 cents, a dime 10 cents and a nickel 5 cents.",
  ),
  choiceExercise(
    "money-2",
    "Don't forget to leave a ___; the service was great.",
    "tip",
    ["tip", "rest", "change"],
    "In the United States, people usually leave a tip of 15 to 20 percent.",
  ),
  choiceExercise(
    "money-3",
    "I only have a fifty-dollar bill. Do you have ___?",
    "change",
    ["exchange", "change", "rest"],
    '"Change" is the money you get back, or small bills for a big one.',
  ),
  choiceExercise(
    "money-4",
    "The hotel ___ us two hundred dollars a night, so we found a cheaper one.",
    "charged",
    ["paid", "costed", "charged"],
    'A hotel or a shop "charges" you a price, and you "pay" it.',
  ),
  listenExercise(
    "money-5",
    "Sales tax is not included in the price on the shelf.",
    "In most American stores, tax is added at the register.",
  ),
  speakExercise(
    "money-6",
    "Could you split the check between the three of us?",
    '"Split the check" means each person pays a part.',
  ),
];
