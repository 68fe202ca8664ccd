/**
 * The lesson session: the exercises of one level played in order, judged, scored and saved, with its
 * records ("runs", "progress", "cards", "xp") and the result it hands to the result screen. Plain
 * state machine over an injected store, clock and speech, so the screens stay thin over it.
 */
import { DEFAULT_STATUS } from "../api/client";
import { voiceErrorText } from "../api/errors";
import type { FeatureStatus } from "../api/types";
import { fullSentence } from "./exercises";
import { isCorrect } from "./judge";
import { XP_AWARDS } from "./progress";
import { newCard } from "./review";
import type { Exercise, ExerciseKind, Level, World } from "./types";
import { findLevel, type LevelInWorld } from "./worlds";
import { awardXp } from "./xp";

/** A document collection as the session uses it (the application store's collections fit). */
export interface SessionCollection {
  get(id: string): Promise<Record<string, unknown> | null>;
  upsert(doc: Record<string, unknown>): Promise<unknown>;
  insert(doc: Record<string, unknown>): Promise<unknown>;
}

export interface SessionStore {
  readonly runs: SessionCollection;
  readonly progress: SessionCollection;
  readonly cards: SessionCollection;
  readonly xp: SessionCollection;
}

/** The speech the session starts and stops; all optional so a test can leave it out. */
export interface SessionSpeech {
  prefetch(text: string): void;
  play(text: string): Promise<void>;
  stop(): void;
}

export type RunRecord = {
  _id: string;
  next: string;
  missed: string[];
  skipped: number;
  at: string;
  ended: boolean;
};

export interface LessonMiss {
  id: string;
  kind: ExerciseKind;
  sentence: string;
  answer: string;
  /** What the learner gave; absent for misses carried over from a saved place. */
  said?: string;
  why: string;
}

export interface LearnedItem {
  text: string;
  meaning: string;
}

export type LessonResult = {
  levelId: string;
  title: string;
  isPractice: boolean;
  seconds: number;
  misses: LessonMiss[];
  learned: LearnedItem[];
  next?: { id: string; title: string };
  stars: number;
  correct: number;
  total: number;
  xp: number;
  newCards: { sentence: string; answer: string }[];
  /** Whether listen buttons can play (the feature status of the session). */
  speaker: boolean;
};

export type SessionPhase =
  | "opening"
  | "running"
  | "finishing"
  /** The finish could not write its records; `finishError` says why, `retryFinish` goes on. */
  | "failed"
  /** Nothing to play (every exercise of a practice run needs a feature that is off). */
  | "empty"
  | "done";

export interface SessionState {
  readonly phase: SessionPhase;
  readonly list: readonly Exercise[];
  readonly index: number;
  readonly answer: string | null;
  readonly judged: boolean;
  /** The verdict once judged. */
  readonly right: boolean;
  readonly missed: readonly Exercise[];
  readonly skipped: number;
  readonly failedTries: number;
  /** The last transcript of a speak exercise ("" before the first). */
  readonly transcript: string;
  readonly resumed: boolean;
  readonly error: string | null;
  readonly practice: boolean;
  readonly speaker: boolean;
  readonly listener: boolean;
  readonly finishError: string | null;
  readonly result: LessonResult | null;
}

export const RESUMED_BANNER_MS = 6000;
export const SAVE_FAILED_LOG = "lesson: the progress was not saved";
/** The state of an exercise as it comes up, before any answer. */
const UNANSWERED = {
  answer: null,
  judged: false,
  right: false,
  failedTries: 0,
  transcript: "",
  error: null,
  resumed: false,
} satisfies Partial<SessionState>;

/** The exercises a session plays, in stored order. */
export function sessionList(
  level: Level,
  status: Pick<FeatureStatus, "speaker" | "listener">,
  only?: readonly string[],
): Exercise[] {
  const wanted = only ? new Set(only) : undefined;
  return level.exercises.filter(
    (e) =>
      (e.kind !== "listen" || status.speaker) &&
      (e.kind !== "speak" || status.listener) &&
      (wanted === undefined || wanted.has(e.id)),
  );
}

/** 0 with nothing counted; 3 all right; 2 from three quarters right; else 1. */
export function starsFor(total: number, correct: number): number {
  if (total <= 0) return 0;
  if (correct >= total) return 3;
  return correct / total >= 0.75 ? 2 : 1;
}

/** Whether a saved run can be taken up again, given the level's progress record. */
export function canResume(
  run: Record<string, unknown> | null,
  progress: Record<string, unknown> | null,
): boolean {
  if (!run || typeof run.next !== "string" || run.next === "" || run.ended === true) return false;
  const progressAt = typeof progress?.at === "string" ? progress.at : "";
  if (progressAt === "") return true;
  return typeof run.at === "string" && run.at > progressAt;
}

interface Start {
  index: number;
  missed: Exercise[];
  skipped: number;
}

/** Where a session starts in its list, with the misses and skips carried over from a saved run. */
export function startOf(
  list: readonly Exercise[],
  run: Record<string, unknown> | null,
  resumable: boolean,
): Start {
  const fresh = { index: 0, missed: [], skipped: 0 };
  if (!resumable || !run) return fresh;
  const index = list.findIndex((e) => e.id === run.next);
  if (index <= 0) return fresh;
  const ids = new Set(Array.isArray(run.missed) ? run.missed : []);
  const missed = list.slice(0, index).filter((e) => ids.has(e.id));
  const stored = Math.trunc(Number(run.skipped));
  const skipped = Math.max(
    0,
    Math.min(Number.isFinite(stored) ? stored : 0, index - missed.length),
  );
  return { index, missed, skipped };
}

/** The text spoken for an exercise: the answer of listen and speak, the full sentence otherwise. */
export function spokenText(exercise: Exercise): string {
  return exercise.kind === "listen" || exercise.kind === "speak"
    ? exercise.answer
    : fullSentence(exercise);
}

/** The meaning shown under an exercise and beside a learned sentence. */
export function meaningOf(exercise: Exercise): string | undefined {
  return exercise.kind === "write" ? undefined : exercise.hint;
}

export interface SessionOptions {
  levelId: string;
  /** The practice run's exercise ids. */
  only?: readonly string[];
  store?: SessionStore;
  /** The feature status (asked once on opening); a failure turns speech and listening off. */
  status: () => Promise<FeatureStatus>;
  speech?: SessionSpeech;
  now?: () => Date;
  /** The course lookup (the compiled-in course by default). */
  course?: (levelId: string) => LevelInWorld | undefined;
  log?: (message: string, error: unknown) => void;
}

type Listener = (state: SessionState) => void;

/** One play of a level, from opening to its result. */
export class LessonSession {
  private s: SessionState;
  private readonly listeners = new Set<Listener>();
  private readonly level: Level | undefined;
  private readonly world: World | undefined;
  private readonly now: () => Date;
  private readonly log: (message: string, error: unknown) => void;
  private readonly said = new Map<string, string>();
  private started = 0;
  private disposed = false;
  private finishing = false;
  /** Steps of the finish already written, so a retry does not write them twice. */
  private finishSteps = { progress: false, cards: 0 };

  constructor(private readonly options: SessionOptions) {
    const found = (options.course ?? findLevel)(options.levelId);
    this.level = found?.level;
    this.world = found?.world;
    this.now = options.now ?? (() => new Date());
    this.log = options.log ?? ((message, error) => console.warn(message, error));
    this.s = {
      phase: "opening",
      list: [],
      index: 0,
      answer: null,
      judged: false,
      right: false,
      missed: [],
      skipped: 0,
      failedTries: 0,
      transcript: "",
      resumed: false,
      error: null,
      practice: options.only !== undefined,
      speaker: false,
      listener: false,
      finishError: null,
      result: null,
    };
  }

  get state(): SessionState {
    return this.s;
  }

  get title(): string {
    return this.level?.title ?? "Lesson";
  }

  get worldId(): string | undefined {
    return this.world?.id;
  }

  get current(): Exercise | undefined {
    return this.s.list[this.s.index];
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Stops speech and drops every later answer of the store. */
  dispose(): void {
    this.disposed = true;
    this.options.speech?.stop();
    this.listeners.clear();
  }

  private set(patch: Partial<SessionState>): void {
    if (this.disposed) return;
    this.s = { ...this.s, ...patch };
    for (const listener of this.listeners) listener(this.s);
  }

  private async read(
    coll: keyof SessionStore,
    id: string,
  ): Promise<Record<string, unknown> | null> {
    try {
      return (await this.options.store?.[coll].get(id)) ?? null;
    } catch {
      return null;
    }
  }

  async open(): Promise<void> {
    let status: FeatureStatus;
    try {
      status = await this.options.status();
    } catch {
      status = DEFAULT_STATUS;
    }
    const practice = this.s.practice;
    const [run, progress] = practice
      ? [null, null]
      : await Promise.all([
          this.read("runs", this.options.levelId),
          this.read("progress", this.options.levelId),
        ]);
    if (this.disposed) return;
    const list = this.level ? sessionList(this.level, status, this.options.only) : [];
    if (list.length === 0) {
      this.set({ phase: "empty", speaker: status.speaker, listener: status.listener });
      return;
    }
    const start = startOf(list, run, !practice && canResume(run, progress));
    this.started = this.now().getTime();
    this.set({
      phase: "running",
      list,
      index: start.index,
      missed: start.missed,
      skipped: start.skipped,
      resumed: start.index > 0,
      speaker: status.speaker,
      listener: status.listener,
    });
    this.show();
  }

  // Prefetches this and the next exercise's speech; a listen exercise plays at once.
  private show(): void {
    const speech = this.options.speech;
    const exercise = this.current;
    if (!speech || !this.s.speaker || !exercise) return;
    speech.prefetch(spokenText(exercise));
    const next = this.s.list[this.s.index + 1];
    if (next) speech.prefetch(spokenText(next));
    if (exercise.kind === "listen") this.play(exercise.answer);
  }

  /** Plays a text; a failure shows on the error line and blocks nothing. */
  play(text: string): void {
    const speech = this.options.speech;
    if (!speech) return;
    speech.play(text).catch((error: unknown) => this.setError(voiceErrorText(error)));
  }

  setError(error: string | null): void {
    this.set({ error: error === "" ? null : error });
  }

  hideBanner(): void {
    if (this.s.resumed) this.set({ resumed: false });
  }

  /** The picked option or the typed text; ignored once judged. */
  setAnswer(answer: string): void {
    if (this.s.phase !== "running" || this.s.judged) return;
    this.set({ answer });
  }

  get canCheck(): boolean {
    const e = this.current;
    return (
      this.s.phase === "running" &&
      !this.s.judged &&
      e !== undefined &&
      e.kind !== "speak" &&
      (this.s.answer ?? "").trim() !== ""
    );
  }

  /** The "Check" button: judges when a check is possible. */
  check(): void {
    if (this.canCheck) this.judge();
  }

  /** A transcript of a speak exercise: the first wrong one earns a retry, else it is judged. */
  hearTranscript(text: string): void {
    const e = this.current;
    if (this.s.phase !== "running" || this.s.judged || e?.kind !== "speak" || text === "") return;
    if (!isCorrect(e, text) && this.s.failedTries === 0) {
      this.set({ answer: text, transcript: text, failedTries: 1 });
      return;
    }
    this.set({ answer: text, transcript: text });
    this.judge();
  }

  private judge(): void {
    const e = this.current!;
    const right = isCorrect(e, this.s.answer);
    const missed = right ? this.s.missed : [...this.s.missed, e];
    if (!right) this.said.set(e.id, this.s.answer ?? "");
    this.set({ judged: true, right, missed, resumed: false });
    if (this.s.speaker && (e.kind === "choice" || e.kind === "write")) this.play(fullSentence(e));
    this.savePlace();
    if (right && !this.s.practice && this.options.store) {
      awardXp(this.options.store, XP_AWARDS.exercise, "exercise", this.now()).catch(
        (error: unknown) => this.log("lesson: the XP was not saved", error),
      );
    }
  }

  // The saved place: the exercise after this one. Nothing after the last one, nor in practice.
  private savePlace(): void {
    const store = this.options.store;
    const next = this.s.list[this.s.index + 1];
    if (!store || this.s.practice || !next) return;
    const record: RunRecord = {
      _id: this.options.levelId,
      next: next.id,
      missed: this.s.missed.map((e) => e.id),
      skipped: this.s.skipped,
      at: this.now().toISOString(),
      ended: false,
    };
    store.runs.upsert(record).catch((error: unknown) => this.log(SAVE_FAILED_LOG, error));
  }

  get canSkip(): boolean {
    const kind = this.current?.kind;
    return this.s.phase === "running" && !this.s.judged && (kind === "listen" || kind === "speak");
  }

  /** "I can not listen now" / "I can not speak now". */
  skip(): Promise<void> {
    if (!this.canSkip) return Promise.resolve();
    this.set({ skipped: this.s.skipped + 1 });
    this.savePlace();
    this.options.speech?.stop();
    return this.advance();
  }

  /** "Continue": the next exercise, or the finish after the last. */
  continue(): Promise<void> {
    if (this.s.phase !== "running" || !this.s.judged) return Promise.resolve();
    return this.advance();
  }

  /** Enter: continues after judging, judges when a check is possible, else nothing. */
  enter(): Promise<void> {
    if (this.s.judged) return this.continue();
    this.check();
    return Promise.resolve();
  }

  private advance(): Promise<void> {
    if (this.s.index + 1 >= this.s.list.length) return this.finish();
    this.options.speech?.stop();
    this.set({ ...UNANSWERED, index: this.s.index + 1 });
    this.show();
    return Promise.resolve();
  }

  /** "Start again" on the resumed banner: a fresh run from the first exercise. */
  startAgain(): void {
    if (this.s.phase !== "running") return;
    this.writeReset();
    this.said.clear();
    this.options.speech?.stop();
    this.set({ ...UNANSWERED, index: 0, skipped: 0, missed: [] });
    this.show();
  }

  private writeReset(): Promise<void> {
    const store = this.options.store;
    if (!store) return Promise.resolve();
    const reset: RunRecord = {
      _id: this.options.levelId,
      next: "",
      missed: [],
      skipped: 0,
      at: this.now().toISOString(),
      ended: true,
    };
    return store.runs.upsert(reset).then(
      () => undefined,
      (error: unknown) => this.log(SAVE_FAILED_LOG, error),
    );
  }

  private finish(): Promise<void> {
    if (this.finishing) return Promise.resolve();
    this.finishing = true;
    this.options.speech?.stop();
    return this.runFinish();
  }

  /** After a failed finish: writes what is still missing and shows the result. */
  retryFinish(): Promise<void> {
    if (this.s.phase !== "failed") return Promise.resolve();
    return this.runFinish();
  }

  private async runFinish(): Promise<void> {
    this.set({ phase: "finishing", finishError: null });
    try {
      const result = this.s.practice ? await this.finishPractice() : await this.finishNormal();
      this.set({ phase: "done", result });
    } catch (error) {
      this.log("lesson: the result was not saved", error);
      this.set({ phase: "failed", finishError: errorText(error) });
    }
  }

  private counts(): { total: number; correct: number } {
    const total = this.s.list.length - this.s.skipped;
    return { total, correct: Math.max(0, total - this.s.missed.length) };
  }

  private async finishNormal(): Promise<LessonResult> {
    const { total, correct } = this.counts();
    const stars = starsFor(total, correct);
    const store = this.options.store;
    const steps = this.finishSteps;
    if (store) {
      if (!steps.progress) {
        await store.progress.upsert({
          _id: this.options.levelId,
          world: this.world?.id ?? "",
          stars,
          best: correct,
          at: this.now().toISOString(),
        });
        steps.progress = true;
      }
      const choices = this.s.missed.filter((e) => e.kind === "choice");
      for (; steps.cards < choices.length; steps.cards++) {
        const e = choices[steps.cards]!;
        await store.cards.insert({ ...newCard(e.sentence, e.answer, "lesson", this.now()) });
      }
      await this.writeReset();
      await awardXp(store, XP_AWARDS.levelClear, "level", this.now());
    }
    return this.result(stars, correct * XP_AWARDS.exercise + XP_AWARDS.levelClear, true);
  }

  private async finishPractice(): Promise<LessonResult> {
    const { total, correct } = this.counts();
    const store = this.options.store;
    const stored = await this.read("progress", this.options.levelId);
    const storedStars = Number(stored?.stars);
    const perfect = total > 0 && this.s.missed.length === 0 && this.s.skipped === 0;
    if (perfect && store) {
      const best = Number(stored?.best);
      await store.progress.upsert({
        _id: this.options.levelId,
        world: this.world?.id ?? "",
        stars: 3,
        best: Math.max(Number.isFinite(best) ? best : 0, correct),
        at: this.now().toISOString(),
      });
    }
    const stars = perfect ? 3 : Number.isFinite(storedStars) ? storedStars : 0;
    return this.result(stars, 0, false);
  }

  private result(stars: number, xp: number, withCards: boolean): LessonResult {
    const { total, correct } = this.counts();
    const missedIds = new Set(this.s.missed.map((e) => e.id));
    const misses = this.s.missed.map((e) => {
      const miss: LessonMiss = {
        id: e.id,
        kind: e.kind,
        sentence: e.sentence,
        answer: e.answer,
        why: e.explain,
      };
      const said = this.said.get(e.id);
      if (said !== undefined) miss.said = said;
      return miss;
    });
    const learnedFrom = [
      ...this.s.missed,
      ...this.s.list.filter(
        (e) => (e.kind === "listen" || e.kind === "speak") && !missedIds.has(e.id),
      ),
    ];
    const learned = learnedFrom.slice(0, 6).map((e) => ({
      text: fullSentence(e),
      meaning: meaningOf(e) ?? (e.kind === "write" ? e.sentence : ""),
    }));
    const levels = this.world?.levels ?? [];
    const at = levels.findIndex((l) => l.id === this.options.levelId);
    const after = at >= 0 ? levels[at + 1] : undefined;
    const result: LessonResult = {
      levelId: this.options.levelId,
      title: this.title,
      isPractice: this.s.practice,
      seconds: Math.round((this.now().getTime() - this.started) / 1000),
      misses,
      learned,
      stars,
      correct,
      total,
      xp,
      newCards: withCards
        ? this.s.missed
            .filter((e) => e.kind === "choice")
            .map((e) => ({ sentence: e.sentence, answer: e.answer }))
        : [],
      speaker: this.s.speaker,
    };
    if (after) result.next = { id: after.id, title: after.title };
    return result;
  }
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
