import { choiceExercise, listenExercise, speakExercise } from "../../exercises";
import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [
  choiceExercise(
    "small-1",
    "Lovely weather today, ___ it?",
    "isn't",
    ["is", "isn't", "doesn't"],
    "A question tag turns the verb around: it is lovely, isn't it?",
  ),
  choiceExercise(
    "small-2",
    "So, what do you do ___ a living?",
    "for",
    ["for", "to", "of"],
    '"What do you do for a living?" asks about someone\'s job.',
  ),
  choiceExercise(
    "small-3",
    "Nice to meet you. How long have you been ___ London?",
    "in",
    ["on", "at", "in"],
    'Cities take "in": how long have you been in London?',
  ),
  choiceExercise(
    "small-4",
    "I'm ___ Brazil, but I live in Camden now.",
    "from",
    ["of", "from", "by"],
    'Say where you come from with "from", not "of".',
  ),
  listenExercise(
    "small-5",
    "It has been a long week, hasn't it?",
    '"Hasn\'t it?" at the end invites the other person to agree.',
  ),
  speakExercise(
    "small-6",
    "What do you like doing when you are not working?",
    "An open question about free time keeps a chat going.",
  ),
];
