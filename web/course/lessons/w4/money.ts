import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "money-1",
    "Sales tax is ___ to the price at the register.",
    "added",
    ["adding", "added", "add"],
    'The passive, "is" + past participle, says what is done, not who does it.',
  ),
  choiceExercise(
    "money-2",
    "The cashier said that my card ___ declined the day before.",
    "had been",
    ["has been", "had been", "is"],
    'Reported speech moves the tense back: "was declined yesterday" becomes "had been declined the day before".',
  ),
  choiceExercise(
    "money-3",
    "We can't afford a new car, so we're trying to ___ ends meet.",
    "make",
    ["make", "get", "keep"],
    '"Make ends meet" means have just enough money to live on.',
  ),
  choiceExercise(
    "money-4",
    "That vacation cost us an arm and a ___.",
    "leg",
    ["hand", "foot", "leg"],
    '"Cost an arm and a leg" means cost a lot of money.',
  ),
  listenExercise(
    "money-5",
    "A tip of twenty percent is expected in most restaurants.",
    '"Is expected" is the passive: people expect you to leave it.',
  ),
  speakExercise(
    "money-6",
    "Could you split the check between the three of us?",
    '"Split the check" means each person pays a part.',
  ),
];
