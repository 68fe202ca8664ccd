import type { WriteHint } from "./judge";

/** A piece of a feedback line; bold pieces are the words the learner should notice. */
export interface FeedbackPart {
  readonly text: string;
  readonly bold?: boolean;
}

/** "1 try left", "2 tries left". */
export function triesLeftText(tries: number): string {
  return `${tries} ${tries === 1 ? "try" : "tries"} left`;
}

/** The live write hint as one Portuguese line. */
export function writeHintText(hint: WriteHint): string {
  if (hint.done) return "Pronto! A frase está completa.";
  if (hint.wrong !== undefined) {
    const after = hint.next !== undefined ? ` Tente: ${hint.next}` : " A frase já terminou.";
    return `“${hint.wrong}” não é a palavra aqui.${after}`;
  }
  if (hint.right === 0) return `Primeira palavra: ${hint.next ?? ""}`;
  return `Certo até aqui! Próxima palavra: ${hint.next ?? ""}`;
}

/** The note after a typed answer that left out apostrophes. */
export function apostropheNoteText(writtenForms: readonly string[]): string {
  return `Na escrita, use o apóstrofo: ${writtenForms.join(", ")}`;
}

/** The line after an answer is judged; `xp` is what one right exercise earns. */
export function judgedText(right: boolean, practice: boolean, answer: string, xp: number): string {
  if (!right) return `The answer is "${answer}"`;
  return practice ? "Correct!" : `Correct! +${xp} XP`;
}

/** A wrong spoken try with tries left: the words not heard in bold, or what was heard. */
export function speakRetryParts(
  missed: readonly string[],
  transcript: string,
  tries: number,
): FeedbackPart[] {
  if (missed.length === 0) {
    return [{ text: `Not yet. You said “${transcript}”. Try again: ${triesLeftText(tries)}.` }];
  }
  const parts: FeedbackPart[] = [{ text: "Not yet. I did not hear " }];
  missed.forEach((word, index) => {
    if (index > 0) parts.push({ text: index === missed.length - 1 ? " and " : ", " });
    parts.push({ text: word, bold: true });
  });
  parts.push({ text: `. Listen, then try again: ${triesLeftText(tries)}.` });
  return parts;
}

/** What was heard, once a spoken answer is judged. */
export function youSaidText(transcript: string): string {
  return `You said “${transcript}”`;
}

/** The plain text of feedback pieces. */
export function feedbackPlainText(parts: readonly FeedbackPart[]): string {
  return parts.map((part) => part.text).join("");
}
