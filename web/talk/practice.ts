/** The practice after a report: one sentence at a time, said right at 0.8 or better. */
import { answerScore, awardXp, wordMarks, type WordMark, type XpStore } from "../course";
import { TALK_RULES } from "./rules";

export interface PracticeHeard {
  right: boolean;
  marks: WordMark[];
}

/** Judges one transcript against its sentence and grants 5 XP when it is right. */
export async function practiceHeard(
  sentence: string,
  transcript: string,
  store: XpStore | null | undefined,
  now: Date = new Date(),
): Promise<PracticeHeard> {
  const right = answerScore(sentence, transcript) >= TALK_RULES.practicePass;
  if (right && store) await awardXp(store, TALK_RULES.practiceXp, "exercise", now);
  return { right, marks: wordMarks(sentence, transcript) };
}
