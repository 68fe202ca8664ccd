import { useEffect, useRef, useState, type ReactNode } from "react";
import {
  HINT_WORLDS,
  LessonSession,
  RESUMED_BANNER_MS,
  STAGES,
  apostropheNoteText,
  fullSentence,
  judgedText,
  meaningOf,
  missedWords,
  missingApostrophes,
  speakRetryParts,
  tileOrder,
  wordMarks,
  writeHint,
  writeHintText,
  youSaidText,
  type ChoiceExercise,
  type Exercise,
  type FeedbackPart,
  type LessonResult,
  type SessionSpeech,
  type SessionState,
  type SessionStore,
  type WriteExercise,
  XP_AWARDS,
} from "../../course";
import type { FeatureStatus } from "../../api/types";
import { MicrophoneControl, type ConsentStore } from "../../speech/microphone";
import { transcriberFor } from "../../speech/transcribe";
import { STYLES } from "../../speech/key";
import { ListenButton } from "../../speech/ListenButton";
import { playSpeech, prefetchSpeech, status, stopSpeech } from "../../speech/app-speech";
import { useAppStore } from "../appStore";
import { Button } from "../Button";
import { LoadingCard } from "../LoadingCard";
import { ProgressBar } from "../ProgressBar";
import { Marked, sentenceLines } from "./lessonParts";
import "./lesson.css";

/** The records a lesson writes, and the "state" collection that keeps the voice consent. */
export type LessonStore = SessionStore & { readonly state?: ConsentStore };

export interface LessonScreenProps {
  levelId: string;
  only?: readonly string[];
  store?: LessonStore;
  /** The feature status (the speech service's by default). */
  features?: () => Promise<FeatureStatus>;
  onClose: () => void;
  onDone: (result: LessonResult) => void;
}

/** Tiles start open in the first two stages of the first world. */
const OPEN_TILE_LEVELS = new Set(
  STAGES.filter((s) => s.id === "w0-newcomer" || s.id === "w0-explorer").flatMap((s) => s.levels),
);

export const appSessionSpeech: SessionSpeech = {
  prefetch: (text) => prefetchSpeech(text),
  play: (text) => playSpeech(text),
  stop: () => stopSpeech(),
};

/** One play of a level: its exercises, the footer that judges and continues, and the finish. */
export function LessonScreen({
  levelId,
  only,
  store: given,
  features = status,
  onClose,
  onDone,
}: LessonScreenProps) {
  const provided = useAppStore();
  const store: LessonStore | undefined = given ?? provided ?? undefined;
  const [session, setSession] = useState<LessonSession | null>(null);
  const [state, setState] = useState<SessionState | null>(null);
  const callbacks = useRef({ onClose, onDone });
  useEffect(() => {
    callbacks.current = { onClose, onDone };
  });

  useEffect(() => {
    const s = new LessonSession({
      levelId,
      only,
      store,
      status: features,
      speech: appSessionSpeech,
    });
    setSession(s);
    const stop = s.subscribe((next) => {
      setState(next);
      if (next.phase === "done" && next.result) callbacks.current.onDone(next.result);
      // Nothing to play (a practice run whose exercises all need a feature now off): back to the map.
      if (next.phase === "empty") callbacks.current.onClose();
    });
    void s.open();
    return () => {
      stop();
      s.dispose();
    };
    // The route makes a fresh screen for every entry; the props never change under it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const resumed = state?.resumed ?? false;
  useEffect(() => {
    if (!resumed || !session) return;
    const timer = window.setTimeout(() => session.hideBanner(), RESUMED_BANNER_MS);
    return () => window.clearTimeout(timer);
  }, [resumed, session]);

  useEffect(() => {
    if (!session) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.repeat) return;
      // With nothing to judge or continue, a focused button keeps its own Enter.
      if (!session.state.judged && !session.canCheck) return;
      e.preventDefault(); // so a focused option is not picked again as well
      void session.enter();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [session]);

  if (!session || !state || state.phase === "opening" || state.phase === "empty") {
    return (
      <section className="lesson" data-screen="lesson">
        <LoadingCard label="The lesson opens…" />
      </section>
    );
  }
  const exercise = session.current!;
  const length = state.list.length;
  const hearts = Math.max(0, 5 - state.missed.length);
  const hintWorld = HINT_WORLDS.has(session.worldId ?? "");

  return (
    <section className="lesson" data-screen="lesson" data-kind={exercise.kind}>
      <header className="lesson__top">
        <button type="button" className="lesson__close" aria-label="Close lesson" onClick={onClose}>
          ✕
        </button>
        <ProgressBar value={(state.index + (state.judged ? 1 : 0)) / length} label="Lesson" />
        <span className="lesson__hearts" data-practice={state.practice ? "" : undefined}>
          {state.practice ? "Practice" : `${hearts} hearts`}
        </span>
      </header>

      <main className="lesson__body">
        <p className="lesson__step">
          {exercise.prompt}, {state.index + 1} of {length}
        </p>
        {state.resumed && !state.judged && (
          <div className="lesson__banner" role="status">
            <span>You go on from where you stopped.</span>
            <Button tone="violet" onClick={() => session.startAgain()}>
              Start again
            </Button>
          </div>
        )}
        <ExerciseView
          key={`${state.index}-${exercise.id}`}
          session={session}
          state={state}
          exercise={exercise}
          hintWorld={hintWorld}
          tilesOpen={OPEN_TILE_LEVELS.has(levelId)}
          consentStore={store?.state}
        />
        <Meaning
          key={`m-${exercise.id}`}
          exercise={exercise}
          judged={state.judged}
          hintWorld={hintWorld}
        />
        {state.error && (
          <p className="lesson__error" role="alert">
            {state.error}
          </p>
        )}
      </main>

      <Footer session={session} state={state} exercise={exercise} onClose={onClose} />
    </section>
  );
}

interface ViewProps {
  session: LessonSession;
  state: SessionState;
  exercise: Exercise;
  hintWorld: boolean;
  tilesOpen: boolean;
  consentStore?: ConsentStore;
}

function ExerciseView(props: ViewProps) {
  switch (props.exercise.kind) {
    case "choice":
      return <ChoiceView {...props} exercise={props.exercise} />;
    case "listen":
      return <ListenView {...props} />;
    case "speak":
      return <SpeakView {...props} />;
    case "write":
      return <WriteView {...props} exercise={props.exercise} />;
  }
}

function ChoiceView({ session, state, exercise }: ViewProps & { exercise: ChoiceExercise }) {
  const [before, after = ""] = exercise.sentence.split("___");
  const picked = state.answer;
  const spoken = state.judged
    ? fullSentence(exercise)
    : exercise.sentence.replace("___", () => picked ?? "blank");
  return (
    <div className="lesson-choice">
      <p className="lesson-choice__sentence">
        {before}
        <span className="lesson-choice__gap" data-filled={picked ? "" : undefined}>
          {picked ?? "\u00a0"}
        </span>
        {after}
      </p>
      {state.speaker && (
        <ListenButton
          text={spoken}
          label="Listen"
          ariaLabel="Listen to the sentence"
          onError={(e) => session.setError(e)}
        />
      )}
      <div className="lesson-choice__options">
        {exercise.options.map((option) => (
          <Button
            key={option}
            tone={picked === option ? "violet" : "amber"}
            aria-pressed={picked === option}
            disabled={state.judged}
            onClick={() => session.setAnswer(option)}
          >
            {option}
          </Button>
        ))}
      </div>
    </div>
  );
}

function ListenView({ session, state, exercise, hintWorld }: ViewProps) {
  const typed = state.answer ?? "";
  return (
    <div className="lesson-listen">
      <SentenceCard
        session={session}
        text={exercise.answer}
        size={state.judged ? undefined : "medium"}
      >
        {state.judged ? (
          <Marked marks={wordMarks(exercise.answer, typed)} />
        ) : (
          <span className="sentence-card__hidden">Listen, then type what you hear.</span>
        )}
      </SentenceCard>
      <AnswerField
        label="What did you hear?"
        value={typed}
        disabled={state.judged}
        onChange={(text) => session.setAnswer(text)}
      />
      {hintWorld && !state.judged && (
        <p className="lesson__live-hint">{writeHintText(writeHint([exercise.answer], typed))}</p>
      )}
      {state.judged && <ApostropheNote typed={typed} />}
    </div>
  );
}

function SpeakView({ session, state, exercise, consentStore }: ViewProps) {
  const heard = state.transcript;
  const showMarks = state.judged || state.failedTries > 0;
  const marks = wordMarks(exercise.answer, heard);
  return (
    <div className="lesson-speak">
      <SentenceCard session={session} text={exercise.answer}>
        {showMarks ? <Marked marks={marks} /> : sentenceLines(exercise.answer)}
      </SentenceCard>
      {!state.judged && state.failedTries > 0 && (
        <p className="lesson__retry" role="status">
          <Parts parts={speakRetryParts(missedWords(marks), heard, 1)} />
        </p>
      )}
      {state.judged && <p className="lesson__said">{youSaidText(heard)}</p>}
      {!state.judged && (
        <MicrophoneControl
          transcriber={transcriberFor(exercise.answer)}
          onText={(text) => session.hearTranscript(text)}
          onError={(text) => session.setError(text)}
          consentStore={consentStore}
        />
      )}
    </div>
  );
}

function WriteView({
  session,
  state,
  exercise,
  hintWorld,
  tilesOpen,
}: ViewProps & { exercise: WriteExercise }) {
  const typed = state.answer ?? "";
  const [showTiles, setShowTiles] = useState(tilesOpen);
  const [used, setUsed] = useState<ReadonlySet<number>>(new Set());
  const tiles = tileOrder(exercise.answer);
  // Whenever the text is empty or blank every tile is usable again.
  const usedNow = typed.trim() === "" ? new Set<number>() : used;

  const setText = (text: string) => {
    if (text.trim() === "") setUsed(new Set());
    session.setAnswer(text);
  };
  const pressTile = (index: number) => {
    const base = typed.trim();
    setUsed(new Set([...usedNow, index]));
    session.setAnswer(base === "" ? tiles[index]! : `${base} ${tiles[index]!}`);
  };

  return (
    <div className="lesson-write">
      <p className="lesson-write__source">{exercise.sentence}</p>
      <AnswerField
        label="Write it in English"
        value={typed}
        disabled={state.judged}
        onChange={setText}
      />
      {hintWorld && !state.judged && (
        <p className="lesson__live-hint">
          {writeHintText(writeHint([exercise.answer, ...exercise.accept], typed))}
        </p>
      )}
      {!state.judged &&
        (showTiles ? (
          <div className="lesson-tiles">
            <p className="lesson-tiles__label">Use estas palavras, na ordem certa:</p>
            <div className="lesson-tiles__row">
              {tiles.map((word, index) => (
                <button
                  type="button"
                  key={`${index}-${word}`}
                  className="lesson-tile"
                  disabled={usedNow.has(index)}
                  onClick={() => pressTile(index)}
                >
                  {word}
                </button>
              ))}
              {usedNow.size > 0 && (
                <button type="button" className="lesson-tile--clear" onClick={() => setText("")}>
                  Limpar
                </button>
              )}
            </div>
          </div>
        ) : (
          <button type="button" className="lesson__reveal" onClick={() => setShowTiles(true)}>
            Dica: mostrar as palavras
          </button>
        ))}
      {state.judged && (
        <>
          <p className="lesson-write__answer">
            <Marked marks={wordMarks(exercise.answer, typed)} />
          </p>
          <ApostropheNote typed={typed} />
        </>
      )}
    </div>
  );
}

/** The typed answer of a listen or write exercise: English as typed, no browser corrections. */
function AnswerField({
  label,
  value,
  disabled,
  onChange,
}: {
  label: string;
  value: string;
  disabled: boolean;
  onChange: (text: string) => void;
}) {
  return (
    <label className="lesson__field">
      <span>{label}</span>
      <input
        autoFocus
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}

function ApostropheNote({ typed }: { typed: string }) {
  const forms = missingApostrophes(typed);
  return forms.length > 0 ? <p className="lesson__note">{apostropheNoteText(forms)}</p> : null;
}

function Parts({ parts }: { parts: readonly FeedbackPart[] }) {
  return (
    <>
      {parts.map((part, i) =>
        part.bold ? <b key={i}>{part.text}</b> : <span key={i}>{part.text}</span>,
      )}
    </>
  );
}

function Meaning({
  exercise,
  judged,
  hintWorld,
}: {
  exercise: Exercise;
  judged: boolean;
  hintWorld: boolean;
}) {
  const [open, setOpen] = useState(false);
  const hint = meaningOf(exercise);
  if (hint === undefined || (exercise.kind === "listen" && !judged)) return null;
  if (hintWorld || open) return <p className="lesson__meaning">{hint}</p>;
  return (
    <button type="button" className="lesson__reveal" onClick={() => setOpen(true)}>
      Show the meaning
    </button>
  );
}

function cardSize(text: string): "large" | "medium" | "small" {
  const words = text.split(/\s+/).filter(Boolean).length;
  return words <= 8 ? "large" : words <= 18 ? "medium" : "small";
}

function SentenceCard({
  session,
  text,
  size,
  children,
}: {
  session: LessonSession;
  text: string;
  size?: "large" | "medium" | "small";
  children: ReactNode;
}) {
  return (
    <div className="sentence-card" data-size={size ?? cardSize(text)}>
      <div className="sentence-card__tutor">
        <span className="tutor-face" aria-hidden="true" />
        <span className="sentence-card__name">Ava</span>
      </div>
      <div className="sentence-card__text">{children}</div>
      {session.state.speaker && (
        <div className="sentence-card__buttons">
          <ListenButton
            text={text}
            label="Listen"
            ariaLabel="Listen to the sentence"
            style={STYLES.tutor}
            onError={(e) => session.setError(e)}
          />
          <ListenButton
            text={text}
            label="Slow"
            ariaLabel="Listen to the sentence, slowly"
            style={STYLES.slow}
            tone="amber"
            onError={(e) => session.setError(e)}
          />
        </div>
      )}
    </div>
  );
}

function Footer({
  session,
  state,
  exercise,
  onClose,
}: {
  session: LessonSession;
  state: SessionState;
  exercise: Exercise;
  onClose: () => void;
}) {
  if (state.phase === "failed") {
    return (
      <footer className="lesson__footer" data-verdict="failed">
        <div className="lesson__verdict">
          <p className="lesson__verdict-line">The result was not saved.</p>
          <p className="lesson__explain">{state.finishError}</p>
        </div>
        <div className="lesson__actions">
          <Button onClick={onClose}>Back to the map</Button>
          <Button tone="green" onClick={() => void session.retryFinish()}>
            Try again
          </Button>
        </div>
      </footer>
    );
  }
  if (state.judged) {
    return (
      <footer className="lesson__footer" data-verdict={state.right ? "right" : "wrong"}>
        <div className="lesson__verdict">
          <p className="lesson__verdict-line">
            {judgedText(state.right, state.practice, exercise.answer, XP_AWARDS.exercise)}
          </p>
          <p className="lesson__explain">{exercise.explain}</p>
        </div>
        <div className="lesson__actions">
          {exercise.kind === "write" && state.speaker && (
            <ListenButton
              text={fullSentence(exercise)}
              label="Listen again"
              onError={(e) => session.setError(e)}
            />
          )}
          <Button
            tone={state.right ? "green" : "amber"}
            disabled={state.phase !== "running"}
            onClick={() => void session.continue()}
          >
            Continue
          </Button>
        </div>
      </footer>
    );
  }
  return (
    <footer className="lesson__footer">
      <div className="lesson__actions">
        {session.canSkip && (
          <Button tone="violet" onClick={() => void session.skip()}>
            {exercise.kind === "listen" ? "I can not listen now" : "I can not speak now"}
          </Button>
        )}
        {exercise.kind !== "speak" && (
          <Button tone="green" disabled={!session.canCheck} onClick={() => session.check()}>
            Check
          </Button>
        )}
      </div>
    </footer>
  );
}
