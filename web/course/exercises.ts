import type {
  ChoiceExercise,
  Exercise,
  Level,
  ListenExercise,
  SpeakExercise,
  WriteExercise,
} from "./types";

/** The six exercise makers: each fixes its kind and prompt. */

export function choiceExercise(
  id: string,
  sentence: string,
  answer: string,
  options: readonly string[],
  explain: string,
  hint?: string,
): ChoiceExercise {
  return {
    id,
    kind: "choice",
    prompt: "Choose the right word",
    sentence,
    answer,
    options,
    explain,
    ...(hint === undefined ? {} : { hint }),
  };
}

export function britishChoice(
  id: string,
  sentence: string,
  answer: string,
  options: readonly string[],
  explain: string,
): ChoiceExercise {
  return {
    ...choiceExercise(id, sentence, answer, options, explain),
    prompt: "Choose the British word",
  };
}

export function americanChoice(
  id: string,
  sentence: string,
  answer: string,
  options: readonly string[],
  explain: string,
): ChoiceExercise {
  return {
    ...choiceExercise(id, sentence, answer, options, explain),
    prompt: "Choose the American word",
  };
}

export function listenExercise(
  id: string,
  sentence: string,
  explain: string,
  hint?: string,
): ListenExercise {
  return {
    id,
    kind: "listen",
    prompt: "Type what you hear",
    sentence,
    answer: sentence,
    explain,
    ...(hint === undefined ? {} : { hint }),
  };
}

export function speakExercise(
  id: string,
  sentence: string,
  explain: string,
  hint?: string,
): SpeakExercise {
  return {
    id,
    kind: "speak",
    prompt: "Say this sentence",
    sentence,
    answer: sentence,
    explain,
    ...(hint === undefined ? {} : { hint }),
  };
}

export function writeExercise(
  id: string,
  sentence: string,
  answer: string,
  explain: string,
  accept: readonly string[] = [],
): WriteExercise {
  return { id, kind: "write", prompt: "Write in English", sentence, answer, explain, accept };
}

/** A talk level of the first world: id "w0-" + slug, topic "never-" + slug. */
export function talkLevel(slug: string, title: string): Level {
  return { id: `w0-${slug}`, title, kind: "talk", exercises: [], topicId: `never-${slug}` };
}

/** The whole English sentence of an exercise: a write exercise's answer, else the sentence with its gap filled. */
export function fullSentence(exercise: Exercise): string {
  if (exercise.kind === "write") return exercise.answer;
  // A replacer function, so that "$" in an answer is never read as a replacement pattern.
  return exercise.sentence.replace("___", () => exercise.answer);
}
