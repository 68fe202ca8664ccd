import { useState } from "react";
import { voiceErrorText } from "../../api/errors";
import type { WordMark } from "../../course";
import { playSpeech } from "../../speech/app-speech";
import { Button, type Tone } from "../Button";

/** A sentence with each word marked heard (ok) or missed. */
export function Marked({ marks }: { marks: readonly WordMark[] }) {
  return (
    <span className="marked">
      {marks.map((mark, i) => (
        <span key={i} className="marked__word" data-ok={mark.ok ? "yes" : "no"}>
          {mark.word}
          {i < marks.length - 1 ? " " : ""}
        </span>
      ))}
    </span>
  );
}

// A sentence ends at a word ending in ".", "!" or "?", perhaps followed by a closing quote or bracket.
const SENTENCE_END = /[.!?]["'”’)\]]*$/;

/** The text broken into one line per sentence. */
export function sentenceLines(text: string) {
  const lines: string[][] = [[]];
  for (const word of text.split(/\s+/).filter(Boolean)) {
    lines[lines.length - 1]!.push(word);
    if (SENTENCE_END.test(word)) lines.push([]);
  }
  return lines
    .filter((line) => line.length > 0)
    .map((line, i) => (
      <span key={i} className="sentence-line">
        {line.join(" ")}
      </span>
    ));
}

export interface SayButtonProps {
  text: string;
  label: string;
  ariaLabel?: string;
  speechStyle?: string;
  tone?: Tone;
  onError: (text: string | null) => void;
}

/** A button that plays a text, with its own accessible label; busy while it loads and plays. */
export function SayButton({
  text,
  label,
  ariaLabel,
  speechStyle,
  tone = "violet",
  onError,
}: SayButtonProps) {
  const [busy, setBusy] = useState(false);
  return (
    <Button
      tone={tone}
      className="listen-button"
      aria-label={ariaLabel}
      aria-busy={busy}
      onClick={() => {
        if (busy) return;
        setBusy(true);
        onError(null);
        playSpeech(text, undefined, undefined, speechStyle).then(
          () => setBusy(false),
          (error: unknown) => {
            setBusy(false);
            onError(voiceErrorText(error));
          },
        );
      }}
    >
      {label}
    </Button>
  );
}
