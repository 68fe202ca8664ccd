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
import {
  STYLES,
  playSpeech,
  prefetchSpeech,
  status,
  stopSpeech,
  type ConsentStore,
} from "../../speech";
import { ListenButton, MicrophoneControl } from "../voice";
import { transcriberFor } from "../../speech/transcribe";
import { useAppStore } from "../appStore";
import { Button } from "../Button";
import { LoadingCard } from "../LoadingCard";
import { ProgressBar } from "../ProgressBar";
import { countText, langOf } from "../text";
import { Marked, sentenceLines } from "./lessonParts";
import { enterIsTheLessons, focusFirst, focusRestsIn } from "./lessonKeys";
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

/** The first control of a fresh exercise, in order of preference. */
const EXERCISE_START = [
  "[data-answer-field]",
  ".lesson-choice__options button",
  ".mic__button",
  ".lesson__body button",
];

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
  const root = useRef<HTMLElement>(null);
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
      if (e.key !== "Enter" || e.repeat || e.defaultPrevented) return;
      if (!enterIsTheLessons(e.target)) return;
      if (!session.state.judged && !session.canCheck) return;
      e.preventDefault();
      void session.enter();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [session]);

  // Check, Continue and skipping remove the control that had the focus: hand it to the next one.
  const phase = state?.phase;
  const index = state?.index;
  const judged = state?.judged;
  useEffect(() => {
    const section = root.current;
    if (!section) return;
    if (phase === "failed" || (phase === "running" && judged)) {
      focusFirst(section, [".lesson__footer [data-next]"]);
    } else if (phase === "running" && !focusRestsIn(section)) {
      focusFirst(section, EXERCISE_START);
    }
  }, [phase, index, judged]);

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
  const verdict =
    state.phase === "failed"
      ? "The result was not saved."
      : state.judged
        ? judgedText(state.right, state.practice, exercise.answer, XP_AWARDS.exercise)
        : "";
  const hintWorld = HINT_WORLDS.has(session.worldId ?? "");

  return (
    <section className="lesson" data-screen="lesson" data-kind={exercise.kind} ref={root}>
      <h1 className="visually-hidden">{session.title}</h1>
      <p className="visually-hidden" role="status" data-live="verdict">
        {verdict}
      </p>
      <header className="lesson__top">
        <button type="button" className="lesson__close" aria-label="Close lesson" onClick={onClose}>
          ✕
        </button>
        <ProgressBar value={(state.index + (state.judged ? 1 : 0)) / length} label="Lesson" />
        <span className="lesson__hearts" data-practice={state.practice ? "" : undefined}>
          {state.practice ? "Practice" : countText(hearts, "heart", "hearts")}
        </span>
      </header>

      <main className="lesson__body">
        <h2 className="lesson__step">
          {exercise.prompt}, {state.index + 1} of {length}
        </h2>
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
        <p className="lesson__live-hint" lang="pt-BR">
          {writeHintText(writeHint([exercise.answer], typed))}
        </p>
      )}
      {state.judged && <ApostropheNote typed={typed} />}
    </div>
  );
}

function SpeakView({ session, state, exercise, consentStore }: ViewProps) {
  const heard = state.transcript;
  const showMarks = state.judged || state.failedTries > 0;
  const marks = wordMarks(exercise.answer, heard, "spoken");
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
  const row = useRef<HTMLDivElement>(null);
  // A tile pressed, "Limpar" or the reveal takes away the focused control; once drawn, the focus
  // goes to the tile (by position) or the field named here.
  const pending = useRef<number | "field" | null>(null);
  useEffect(() => {
    const target = pending.current;
    if (target === null) return;
    pending.current = null;
    const found =
      target === "field"
        ? row.current?.closest(".lesson-write")?.querySelector<HTMLElement>("[data-answer-field]")
        : row.current?.querySelector<HTMLElement>(`[data-tile="${target}"]`);
    found?.focus();
  });
  const pressTile = (index: number) => {
    const base = typed.trim();
    const nowUsed = new Set([...usedNow, index]);
    setUsed(nowUsed);
    session.setAnswer(base === "" ? tiles[index]! : `${base} ${tiles[index]!}`);
    const free = (i: number) => !nowUsed.has(i);
    const next = tiles.findIndex((_, i) => i > index && free(i));
    const first = tiles.findIndex((_, i) => free(i));
    pending.current = next >= 0 ? next : first >= 0 ? first : "field";
  };
  const clearTiles = () => {
    setText("");
    pending.current = 0;
  };
  const revealTiles = () => {
    setShowTiles(true);
    pending.current = 0;
  };

  return (
    <div className="lesson-write">
      <p className="lesson-write__source" lang="pt-BR">
        {exercise.sentence}
      </p>
      <AnswerField
        label="Write it in English"
        value={typed}
        disabled={state.judged}
        onChange={setText}
      />
      {hintWorld && !state.judged && (
        <p className="lesson__live-hint" lang="pt-BR">
          {writeHintText(writeHint([exercise.answer, ...exercise.accept], typed))}
        </p>
      )}
      {!state.judged &&
        (showTiles ? (
          <div className="lesson-tiles" lang="pt-BR">
            <p className="lesson-tiles__label">Use estas palavras, na ordem certa:</p>
            <div className="lesson-tiles__row" ref={row}>
              {tiles.map((word, index) => (
                <button
                  type="button"
                  key={`${index}-${word}`}
                  className="lesson-tile"
                  lang="en"
                  data-tile={index}
                  disabled={usedNow.has(index)}
                  onClick={() => pressTile(index)}
                >
                  {word}
                </button>
              ))}
              {usedNow.size > 0 && (
                <button type="button" className="lesson-tile--clear" onClick={clearTiles}>
                  Limpar
                </button>
              )}
            </div>
          </div>
        ) : (
          <button type="button" className="lesson__reveal" lang="pt-BR" onClick={revealTiles}>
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
        data-answer-field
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
  return forms.length > 0 ? (
    <p className="lesson__note" lang="pt-BR">
      {apostropheNoteText(forms)}
    </p>
  ) : null;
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
  const shown = useRef<HTMLParagraphElement>(null);
  const opened = useRef(false);
  useEffect(() => {
    // The reveal button is gone: the focus moves to the meaning it revealed.
    if (open && !opened.current) shown.current?.focus();
    opened.current = open;
  }, [open]);
  const hint = meaningOf(exercise);
  if (hint === undefined || (exercise.kind === "listen" && !judged)) return null;
  if (hintWorld || open) {
    return (
      <p className="lesson__meaning" lang="pt-BR" ref={shown} tabIndex={-1}>
        {hint}
      </p>
    );
  }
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
          <Button tone="green" data-next onClick={() => void session.retryFinish()}>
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
          <p className="lesson__explain" lang={langOf(exercise.explain)}>
            {exercise.explain}
          </p>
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
            data-next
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
