import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "time-1",
    "I've been in London ___ the third of May.",
    "since",
    ["for", "since", "from"],
    '"Since" + a date: the moment the time began.',
  ),
  choiceExercise(
    "time-2",
    "Please send the form ___ Friday at the latest.",
    "by",
    ["by", "until", "since"],
    '"By" is a deadline: not later than Friday. "Until" is how long something goes on.',
  ),
  choiceExercise(
    "time-3",
    "The museum ___ open since nine o'clock this morning.",
    "has been",
    ["is", "was", "has been"],
    'With "since", use the present perfect: it has been open since nine.',
  ),
  choiceExercise(
    "time-4",
    "By the time we got to the station, the train ___.",
    "had left",
    ["has left", "had left", "leaves"],
    "An action before another past action takes the past perfect: had left.",
  ),
  listenExercise(
    "time-5",
    "I haven't seen my family since last Christmas.",
    '"Since last Christmas" counts the time from then until now.',
  ),
  speakExercise(
    "time-6",
    "I have lived here since the twenty-first of March.",
    'Say dates as "the" + ordinal + "of" + month; "since" takes the present perfect.',
  ),
];
