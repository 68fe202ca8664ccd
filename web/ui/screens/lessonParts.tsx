import type { WordMark } from "../../course";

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
