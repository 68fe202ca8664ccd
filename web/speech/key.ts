/** The speech request, its styles and the cache key that lets texts differing only in markup share one audio. */

export const DEFAULT_VOICE = "coral";

/** Stands in the cache key while the server has named no voice set. It is never sent. */
export const SPEECH_MODEL = "gpt-4o-mini-tts";

export const STYLES = {
  tutor: "Speak clearly and at a natural pace, as a friendly English tutor.",
  slow: "Speak slowly and very clearly, with a short pause after each group of words, as a teacher does for a learner of English.",
  british: "Speak with a natural British accent from London, clearly and at a natural pace.",
  korean: "Speak English clearly and warmly, with a light Korean accent, at a calm pace.",
  beginner:
    "Speak at a natural, lively pace, as a friendly person talks, never slowly. Say each word clearly. Use a warm and playful voice with real feeling, in the mood of your line: happy, curious or surprised.",
} as const;

/** The talk style of a topic: its accent first, then a beginner level, else the tutor style. */
export function talkStyle(topic: { accent?: string; level?: string }): string {
  if (topic.accent === "british") return STYLES.british;
  if (topic.accent === "korean") return STYLES.korean;
  if (topic.level === "A1" || topic.level === "A2") return STYLES.beginner;
  return STYLES.tutor;
}

export interface SpeechRequest {
  text: string;
  voice?: string;
  style?: string;
  land?: string;
}

/** A request as it is sent: whitespace collapsed, voice and style filled in. */
export interface FilledSpeechRequest {
  text: string;
  voice: string;
  style: string;
  land?: string;
}

export function fillRequest(request: SpeechRequest): FilledSpeechRequest {
  const filled: FilledSpeechRequest = {
    text: request.text.replace(/\s+/g, " "),
    voice: request.voice || DEFAULT_VOICE,
    style: request.style || STYLES.tutor,
  };
  if (request.land) filled.land = request.land;
  return filled;
}

/** The text as the cache key sees it: blanks, dots, dashes and markup fold into one spelling. */
export function normaliseSpeechText(text: string): string {
  return (
    text
      // 1. blanks and ellipses, with the whitespace around them
      .replace(/\s*(?:_{2,}|\.{2,}|…+)\s*/g, ", ")
      // 2. spaced dashes
      .replace(/\s+(?:[—–]|-{2,})\s+/g, ", ")
      // 3. markup characters
      .replace(/[*_#~`|<>[\]{}\\]/g, " ")
      // 4.
      .replace(/\s+/g, " ")
      // 5.
      .replace(/^[\s,]+/, "")
      // 6. a comma before another mark
      .replace(/,\s*([.!?,;:])/g, "$1")
      // 7. a comma before a closing quote or parenthesis
      .replace(/,\s*(["\u201d\u2019)])/g, "$1")
      // 8. a comma after a mark
      .replace(/([.!?;:])\s*,/g, "$1")
      // 9.
      .replace(/[\s,]+$/, "")
      .trim()
      // 10.
      .split(/\s+/)
      .filter((word) => word !== "")
      .join(" ")
  );
}

/** The cache key of a filled request; `voices` is the server's voice-set tag, if it gave one. */
export function speechKey(request: FilledSpeechRequest, voices?: string): string {
  const parts = [
    voices || SPEECH_MODEL,
    request.voice,
    request.style,
    normaliseSpeechText(request.text),
  ];
  if (voices && request.land) parts.push(`land ${request.land}`);
  return parts.join("\u0000");
}
