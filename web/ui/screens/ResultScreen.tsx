import { useEffect, useRef, useState } from "react";
import { voiceErrorText } from "../../api/errors";
import { wordMarks, type ExerciseKind, type LessonMiss, type LessonResult } from "../../course";
import { playSpeech, prefetchSpeech, stopSpeech } from "../../speech";
import { ListenButton } from "../voice";
import { Button } from "../Button";
import { countText, langOf } from "../text";
import { Marked } from "./lessonParts";
import "./lesson.css";

export interface ResultScreenProps {
  result: LessonResult;
  onMap: () => void;
  onPractice: (ids: string[]) => void;
  onNext: (levelId: string) => void;
}

export const KIND_NAMES: Record<ExerciseKind, string> = {
  choice: "Choose the right word",
  listen: "Type what you hear",
  speak: "Say this sentence",
  write: "Write in English",
};

export const PRACTICE_TIPS: Record<ExerciseKind, { name: string; tip: string }> = {
  choice: {
    name: "Grammar",
    tip: "Read the rule of each error again, then play them one more time.",
  },
  listen: { name: "Listening", tip: "Use “Slow”, and listen two times before you type." },
  speak: { name: "Speaking", tip: "Listen first, then say each word to its end." },
  write: { name: "Writing", tip: "Say the sentence in your head before you write it." },
};

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** What the stars of a practice run with no error show: three, or the stars it keeps. */
function practiceStarsText(stars: number): string {
  if (stars >= 3) return "The lesson has its three stars.";
  // A skipped exercise makes the run less than perfect: the stored stars stay.
  if (stars <= 0) return "The lesson has no star yet: play every exercise to earn three.";
  return `The lesson keeps its ${countText(stars, "star", "stars")}: play every exercise to earn three.`;
}

/** "Level clear. 2 things to fix." and its practice and error-free forms. */
export function summaryText(result: LessonResult): string {
  const n = result.misses.length;
  const count = `${countText(n, "thing", "things")} to fix`;
  if (result.isPractice) {
    return n === 0
      ? `Practice done, with no error. ${practiceStarsText(result.stars)}`
      : `Practice done. ${count}.`;
  }
  return n === 0 ? "Level clear, with no error." : `Level clear. ${count}.`;
}

export function timeText(seconds: number): string {
  return seconds < 60 ? `${seconds} s` : `${Math.round(seconds / 60)} min`;
}

/** One line per kind missed, most misses first, ties in order of first appearance. */
export function practiceLines(misses: readonly LessonMiss[]): string[] {
  const counts = new Map<ExerciseKind, number>();
  for (const miss of misses) counts.set(miss.kind, (counts.get(miss.kind) ?? 0) + 1);
  const total = misses.length;
  return [...counts.entries()]
    .sort((a, b) => b[1] - a[1])
    .map(
      ([kind, n]) =>
        `${PRACTICE_TIPS[kind].name}: ${n} of your ${total} ${plural(total, "error", "errors")}. ${PRACTICE_TIPS[kind].tip}`,
    );
}

/** The end of a lesson: stars, facts, what to fix and practise, and the sentences to hear again. */
export function ResultScreen({ result, onMap, onPractice, onNext }: ResultScreenProps) {
  const [error, setError] = useState<string | null>(null);
  const speaker = result.speaker;
  const misses = result.misses;
  const percent = result.total > 0 ? Math.round((result.correct / result.total) * 100) : 0;

  useEffect(() => {
    if (speaker) for (const item of result.learned) prefetchSpeech(item.text);
    return () => stopSpeech();
  }, [speaker, result.learned]);

  return (
    <section className="result" data-screen="result">
      <div className="result__scroll">
        <div className="result__card">
          <header className="result__head">
            <div className="result__stars" aria-label={`${result.stars} of 3 stars`} role="img">
              {[0, 1, 2].map((i) => (
                <span
                  key={i}
                  className="result__star"
                  data-lit={i < result.stars ? "" : undefined}
                />
              ))}
            </div>
            <h1 className="result__title">{result.title}</h1>
            <p className="result__summary">{summaryText(result)}</p>
          </header>

          {!result.isPractice && (
            <dl className="result__facts">
              <Fact label="XP" value={`+${result.xp}`} />
              <Fact label="right" value={`${percent}%`} />
              <Fact label="answers" value={`${result.correct} of ${result.total}`} />
              <Fact label="time" value={timeText(result.seconds)} />
            </dl>
          )}

          {error && (
            <p className="lesson__error" role="alert">
              {error}
            </p>
          )}

          {misses.length === 0 ? (
            <p className="result__clean">Nothing to fix. Every answer was right.</p>
          ) : (
            <>
              <h2 className="result__heading">Fix these</h2>
              <ul className="result__misses">
                {misses.map((miss) => (
                  <MissItem key={miss.id} miss={miss} speaker={speaker} onError={setError} />
                ))}
              </ul>
              <h2 className="result__heading">What to practice</h2>
              <ul className="result__practice">
                {practiceLines(misses).map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            </>
          )}

          {speaker && result.learned.length > 0 && (
            <Learned items={result.learned} onError={setError} />
          )}
        </div>
      </div>

      {/* The main actions stay in view at the foot of the window; the rest scrolls above them. */}
      <footer className="result__footer">
        {(misses.length > 0 || result.next) && <Button onClick={onMap}>Back to the map</Button>}
        {misses.length > 0 ? (
          <Button tone="green" onClick={() => onPractice(misses.map((m) => m.id))}>
            Practice my {misses.length} {plural(misses.length, "error", "errors")}
          </Button>
        ) : result.next ? (
          <Button tone="green" onClick={() => onNext(result.next!.id)}>
            Next: {result.next.title}
          </Button>
        ) : (
          <Button tone="green" onClick={onMap}>
            Back to the map
          </Button>
        )}
      </footer>
    </section>
  );
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div className="result__fact">
      <dd>{value}</dd>
      <dt>{label}</dt>
    </div>
  );
}

function MissItem({
  miss,
  speaker,
  onError,
}: {
  miss: LessonMiss;
  speaker: boolean;
  onError: (text: string | null) => void;
}) {
  const right =
    miss.kind === "choice" ? miss.sentence.replace("___", () => miss.answer) : miss.answer;
  let body;
  if (miss.kind === "choice") {
    const [before, after = ""] = miss.sentence.split("___");
    body = (
      <p className="result__sentence">
        {before}
        {miss.said ? <s className="result__pick">{miss.said}</s> : null}
        {miss.said ? " " : ""}
        <b>{miss.answer}</b>
        {after}
      </p>
    );
  } else {
    // A miss carried over from before a resume keeps no answer to mark against: the right
    // sentence is drawn plain, as a miss, never as words that were right.
    body =
      miss.said === undefined ? (
        <>
          <p className="result__sentence" data-carried="">
            {miss.answer}
          </p>
          <p className="result__you">Missed before you stopped.</p>
        </>
      ) : (
        <>
          <p className="result__sentence">
            <Marked
              marks={wordMarks(miss.answer, miss.said, miss.kind === "speak" ? "spoken" : "typed")}
            />
          </p>
          {miss.said ? <p className="result__you">You: “{miss.said}”</p> : null}
        </>
      );
  }
  return (
    <li className="result__miss" data-kind={miss.kind}>
      <p className="result__kind">{KIND_NAMES[miss.kind]}</p>
      {body}
      <p className="result__why" lang={langOf(miss.why)}>
        {miss.why}
      </p>
      {speaker && (
        <ListenButton
          text={right}
          label="Listen"
          ariaLabel={`Listen to the right sentence: ${right}`}
          onError={onError}
        />
      )}
    </li>
  );
}

function Learned({
  items,
  onError,
}: {
  items: readonly { text: string; meaning: string }[];
  onError: (text: string | null) => void;
}) {
  const [playing, setPlaying] = useState<number | null>(null);
  const run = useRef(0);
  useEffect(
    () => () => {
      run.current++;
    },
    [],
  );

  const playAll = async () => {
    const mine = ++run.current;
    stopSpeech();
    if (playing !== null) {
      setPlaying(null);
      return;
    }
    onError(null);
    try {
      for (let i = 0; i < items.length; i++) {
        if (run.current !== mine) return;
        setPlaying(i);
        await playSpeech(items[i]!.text);
      }
    } catch (error) {
      if (run.current === mine) onError(voiceErrorText(error));
    }
    if (run.current === mine) setPlaying(null);
  };

  return (
    <>
      <h2 className="result__heading">Listen to what you learned</h2>
      <ul className="result__learned">
        {items.map((item, i) => (
          <li key={item.text} data-playing={playing === i ? "" : undefined}>
            <ListenButton
              text={item.text}
              label="Listen"
              ariaLabel={`Listen to “${item.text}”`}
              onError={onError}
            />
            <div>
              <b>{item.text}</b>
              <p className="result__meaning" lang="pt-BR">
                {item.meaning}
              </p>
            </div>
          </li>
        ))}
      </ul>
      <Button tone="violet" className="result__play-all" onClick={() => void playAll()}>
        {playing !== null ? "Stop" : "Play all"}
      </Button>
    </>
  );
}
