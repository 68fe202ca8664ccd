/**
 * The talk loop as a state machine over injected coach, speech, store and clock, so it runs the
 * same in the screen and in tests. Counters make late answers harmless: only the latest help may
 * fill the help, only the latest tutor line may hand the turn over, and a closed talk ignores all.
 */
import {
  voiceErrorText,
  type CoachCorrection,
  type CoachInput,
  type CoachLearner,
  type CoachReport,
  type CoachTurn,
} from "../api";
import { awardXp, newCard, talkCardFront, type TalkTopic } from "../course";
import { talkStyle } from "../speech/key";
import { readHelp, readReply, readReport } from "./shapes";
import { TALK_RULES, coachLevel, fallbackReport, talkStars } from "./rules";

export type TalkPhase = "intro" | "tutor" | "you" | "thinking" | "wrapping" | "done";

export interface TalkHelp {
  loading: boolean;
  meaning: string;
  ideas: string[];
}

export interface TalkState {
  readonly phase: TalkPhase;
  readonly turns: readonly CoachTurn[];
  readonly corrections: readonly CoachCorrection[];
  /** A reply said `done` with no ticket: no more answers. */
  readonly over: boolean;
  /** The world id of the ticket sold at a desk. */
  readonly ticket?: string;
  readonly help: TalkHelp | null;
  /** The talk's error line; "" when there is none. */
  readonly error: string;
  readonly micFailures: number;
  /** The "Finish now?" question is open. */
  readonly askingFinish: boolean;
  readonly report: CoachReport | null;
  /** Why the report is the fallback one; "" when the coach wrote it. */
  readonly reportError: string;
  /** The desk was left: nothing stored. */
  readonly left: boolean;
  readonly tips: boolean;
}

export interface TalkCoach {
  reply(input: CoachInput): Promise<unknown>;
  help(input: CoachInput): Promise<unknown>;
  report(input: CoachInput): Promise<unknown>;
}

interface WritableCollection {
  insert(doc: Record<string, unknown>): Promise<unknown>;
  upsert(doc: Record<string, unknown>): Promise<unknown>;
}

export interface TalkStore {
  readonly talks: WritableCollection;
  readonly cards: WritableCollection;
  readonly progress: WritableCollection;
  readonly xp: WritableCollection;
}

export interface TalkSpeech {
  play(text: string, voice: string | undefined, style: string): Promise<void>;
  stop(): void;
}

/** The world level a talk is played as. */
export interface TalkLevel {
  readonly id: string;
  readonly title: string;
  readonly world: string;
}

export interface TalkSessionOptions {
  topic: TalkTopic;
  level?: TalkLevel;
  coach: TalkCoach;
  speech: TalkSpeech;
  store?: TalkStore | null;
  learner?: CoachLearner;
  tips?: boolean;
  /** Told when the learner flips the tips switch, to keep the setting. */
  saveTips?: (on: boolean) => void;
  now?: () => Date;
  log?: (message: string, error: unknown) => void;
}

export const STORE_FAILED_TEXT = "Tovalune could not save this talk. Your report is below.";

export class TalkSession {
  private s: TalkState;
  private readonly listeners = new Set<(state: TalkState) => void>();
  private closed = false;
  private speakCount = 0;
  private helpCount = 0;
  private readonly now: () => Date;

  constructor(private readonly options: TalkSessionOptions) {
    this.now = options.now ?? (() => new Date());
    this.s = {
      phase: "intro",
      turns: [],
      corrections: [],
      over: false,
      help: null,
      error: "",
      micFailures: 0,
      askingFinish: false,
      report: null,
      reportError: "",
      left: false,
      tips: options.tips ?? true,
    };
  }

  get state(): TalkState {
    return this.s;
  }

  get topic(): TalkTopic {
    return this.options.topic;
  }

  get isClosed(): boolean {
    return this.closed;
  }

  /** The learner's answers so far. */
  get answers(): number {
    return this.s.turns.filter((t) => t.role === "you").length;
  }

  subscribe(listener: (state: TalkState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(change: Partial<TalkState>): void {
    this.s = { ...this.s, ...change };
    for (const listener of this.listeners) listener(this.s);
  }

  private input(turns: readonly CoachTurn[]): CoachInput {
    const { topic, learner } = this.options;
    return {
      topic: topic as unknown as CoachInput["topic"],
      level: coachLevel(topic),
      turns,
      ...(learner ? { learner } : {}),
    };
  }

  private turn(role: CoachTurn["role"], text: string): CoachTurn {
    return { role, text, at: this.now().toISOString() };
  }

  /** Plays the opening: the first tutor turn, help when tips are on, then the line. */
  async start(): Promise<void> {
    if (this.closed || this.s.phase !== "intro") return;
    const turns = [this.turn("tutor", this.options.topic.opening)];
    this.set({ turns });
    if (this.s.tips) void this.fetchHelp();
    await this.speak(this.options.topic.opening);
  }

  private async speak(text: string): Promise<void> {
    const mine = ++this.speakCount;
    this.set({ phase: "tutor" });
    const { topic } = this.options;
    try {
      await this.options.speech.play(text, topic.voice, talkStyle(topic));
    } catch (error) {
      if (!this.closed) this.set({ error: voiceErrorText(error) });
    }
    if (!this.closed && mine === this.speakCount) this.set({ phase: "you" });
  }

  /** Asks the coach for help on the turns so far; only the latest request may fill the help. */
  async fetchHelp(): Promise<void> {
    if (this.closed) return;
    const mine = ++this.helpCount;
    this.set({ help: { loading: true, meaning: "", ideas: [] } });
    try {
      const help = readHelp(await this.options.coach.help(this.input(this.s.turns)));
      if (this.closed || mine !== this.helpCount) return;
      this.set({ help: { loading: false, ...help } });
    } catch (error) {
      if (this.closed || mine !== this.helpCount) return;
      this.set({ help: null, error: voiceErrorText(error) });
    }
  }

  setTips(on: boolean): void {
    if (this.closed) return;
    this.set({ tips: on });
    this.options.saveTips?.(on);
    if (on && this.s.phase === "you" && !this.s.over && this.s.help === null) void this.fetchHelp();
  }

  /** Sends an answer, typed or transcribed; ignored outside the learner's turn. */
  async send(text: string): Promise<void> {
    const said = text.trim();
    if (this.closed || said === "" || this.s.phase !== "you" || this.s.over) return;
    const turns = [...this.s.turns, this.turn("you", said)];
    this.helpCount++;
    this.set({ turns, help: null, phase: "thinking", error: "" });
    let answer;
    try {
      answer = readReply(await this.options.coach.reply(this.input(turns)));
    } catch (error) {
      if (!this.closed) this.set({ phase: "you", error: voiceErrorText(error) });
      return;
    }
    if (this.closed) return;
    this.set({
      turns: [...this.s.turns, this.turn("tutor", answer.reply)],
      corrections: [...this.s.corrections, ...answer.corrections],
    });
    const ticket =
      answer.ticket !== undefined && this.topic.tickets?.some((t) => t.id === answer.ticket)
        ? answer.ticket
        : undefined;
    if (ticket !== undefined) {
      this.set({ ticket });
      await this.grant(TALK_RULES.ticketXp);
    } else if (this.s.tips && !answer.done) {
      void this.fetchHelp();
    }
    await this.speak(answer.reply);
    if (answer.done && ticket === undefined && !this.closed) this.set({ over: true });
  }

  /** A text from the microphone control's error line: each non-empty one counts a failure. */
  microphoneError(text: string): void {
    if (this.closed || text.trim() === "") return;
    this.set({ micFailures: this.s.micFailures + 1, error: text });
  }

  /** A transcript from the microphone: the failures start again and the words are sent. */
  transcript(text: string): Promise<void> {
    if (this.closed) return Promise.resolve();
    this.set({ micFailures: 0 });
    return this.send(text);
  }

  /** Whether to offer writing instead of speaking. */
  get offersWriting(): boolean {
    return this.s.micFailures >= TALK_RULES.micFailuresBeforeWriting && this.s.ticket === undefined;
  }

  /** A failure of something the screen played itself (a listen button); null clears the line. */
  showError(text: string | null): void {
    if (this.closed) return;
    this.set({ error: text ?? "" });
  }

  /** The learner chose to write: the offer goes and the error line clears. */
  writeInstead(): void {
    this.set({ micFailures: 0, error: "" });
  }

  /** "Finish": a level talk with 1 or 2 answers asks first; everything else finishes at once. */
  requestFinish(): Promise<void> {
    if (this.closed) return Promise.resolve();
    const n = this.answers;
    if (this.options.level && !this.topic.desk && n >= 1 && n < TALK_RULES.answersToClear) {
      this.set({ askingFinish: true });
      return Promise.resolve();
    }
    return this.finish();
  }

  keepTalking(): void {
    this.set({ askingFinish: false });
  }

  /** Ends the talk: stores it, makes its cards, grants XP, saves the level, shows the report. */
  async finish(): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    this.options.speech.stop();
    this.set({ askingFinish: false, help: null });
    if (this.topic.desk) {
      this.set({ phase: "done", left: true });
      return;
    }
    const said = this.s.turns.filter((t) => t.role === "you").map((t) => t.text);
    if (said.length === 0) {
      this.set({ phase: "done" });
      return;
    }
    this.set({ phase: "wrapping" });
    let report: CoachReport;
    let reportError = "";
    try {
      report = readReport(await this.options.coach.report(this.input(this.s.turns)));
    } catch (error) {
      reportError = voiceErrorText(error);
      report = fallbackReport(said, this.s.corrections);
    }
    let error = "";
    try {
      await this.store(report, said.length);
    } catch (failure) {
      this.options.log?.("talk: the talk was not stored", failure);
      error = STORE_FAILED_TEXT;
    }
    this.set({ phase: "done", report, reportError, error });
  }

  private async store(report: CoachReport, answers: number): Promise<void> {
    const store = this.options.store;
    if (!store) return;
    const at = this.now().toISOString();
    await store.talks.insert({
      topic: this.topic.id,
      turns: this.s.turns,
      corrections: this.s.corrections,
      report,
      at,
    });
    for (const r of report.rewrites.filter((x) => !x.ok))
      await store.cards.insert({
        ...newCard(talkCardFront(r.said), r.natural, "talk", this.now()),
      });
    await awardXp(store, TALK_RULES.reportXp, "talk", this.now());
    const level = this.options.level;
    if (level && answers >= TALK_RULES.answersToClear) {
      await store.progress.upsert({
        _id: level.id,
        world: level.world,
        stars: talkStars(report),
        best: answers,
        at,
      });
    }
  }

  private async grant(amount: number): Promise<void> {
    const store = this.options.store;
    if (!store) return;
    try {
      await awardXp(store, amount, "talk", this.now());
    } catch (error) {
      this.options.log?.("talk: the XP was not stored", error);
    }
  }

  /** Leaving the screen: speech stops and every later answer is ignored. */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.options.speech.stop();
  }
}
