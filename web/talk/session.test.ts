import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { CoachInput, CoachReport } from "../api";
import { deskTopic, findTopic, type TalkTopic } from "../course";
import { createAppStore, type AppStore } from "../db";
import { TEST_BACKENDS } from "../db/test-stores";
import {
  TalkSession,
  clockSeconds,
  clockText,
  fallbackReport,
  learnerOf,
  practiceSentences,
  tutorName,
  type TalkLevel,
} from ".";

type Call = { kind: "reply" | "help" | "report"; input: CoachInput };

/** A coach that records every call and answers from queues; an empty queue gives a plain answer. */
class RecordingCoach {
  calls: Call[] = [];
  replies: (() => Promise<unknown>)[] = [];
  helps: (() => Promise<unknown>)[] = [];
  reportAnswer: () => Promise<unknown> = () => Promise.resolve(REPORT);
  private take(
    kind: Call["kind"],
    input: CoachInput,
    queue: (() => Promise<unknown>)[],
    plain: unknown,
  ) {
    this.calls.push({ kind, input: structuredClone(input) });
    return (queue.shift() ?? (() => Promise.resolve(plain)))();
  }
  reply = (input: CoachInput) =>
    this.take("reply", input, this.replies, { reply: "Nice. And then?", corrections: [] });
  help = (input: CoachInput) =>
    this.take("help", input, this.helps, { meaning: "A question.", ideas: ["I am fine."] });
  report = (input: CoachInput) => {
    this.calls.push({ kind: "report", input: structuredClone(input) });
    return this.reportAnswer();
  };
  of(kind: Call["kind"]) {
    return this.calls.filter((c) => c.kind === kind);
  }
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const REPORT: CoachReport = {
  headline: "Good talk",
  strengths: ["You asked questions."],
  patterns: [],
  rewrites: [
    { said: "i have 20 years", natural: "I am 20 years old.", ok: false },
    { said: "I like tea.", natural: "I like tea.", ok: true },
    { said: "people is nice", natural: "People are nice.", ok: false },
  ],
  phrases: ["Could I have the bill, please?"],
};

const LEVEL: TalkLevel = { id: "w0-inn", title: "Sleepy Dragon inn", world: "w0" };

let store: AppStore;
let cleanup: () => void;
let coach: RecordingCoach;
let played: string[];

beforeEach(() => {
  const fresh = TEST_BACKENDS.find((b) => b.name === "SqliteStore")!.fresh();
  const storage = new Map<string, string>();
  store = createAppStore({
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
    store: fresh.make(),
  });
  cleanup = fresh.cleanup;
  coach = new RecordingCoach();
  played = [];
});

afterEach(async () => {
  await store.db.close();
  cleanup();
});

function session(topic: TalkTopic, extra: { level?: TalkLevel; tips?: boolean } = {}) {
  let tick = Date.parse("2026-05-01T10:00:00.000Z");
  return new TalkSession({
    topic,
    coach,
    store,
    tips: extra.tips ?? false,
    level: extra.level,
    speech: {
      play: (text) => {
        played.push(text);
        return Promise.resolve();
      },
      stop: () => {},
    },
    now: () => new Date((tick += 1000)),
  });
}

async function rows(coll: "talks" | "cards" | "xp" | "progress") {
  return (await store[coll].search()).rows as Record<string, unknown>[];
}

async function playAnswers(s: TalkSession, answers: string[]) {
  await s.start();
  for (const a of answers) await s.send(a);
}

const inn = findTopic("never-inn")!;
const standup = findTopic("standup")!;

describe("the talk loop", () => {
  it("speaks the opening first and sends the topic's level, or B1 when it has none", async () => {
    for (const [topic, level] of [
      [standup, "B1"],
      [inn, "A2"],
    ] as const) {
      coach.calls = [];
      played = [];
      const s = session(topic);
      await playAnswers(s, ["Hello there."]);
      expect(played[0]).toBe(topic.opening);
      const sent = coach.of("reply")[0]!.input;
      expect(sent.level).toBe(level);
      expect(sent.turns.map((t) => t.role)).toEqual(["tutor", "you"]);
      expect(sent.turns.at(-1)!.text).toBe("Hello there.");
      expect(s.state.phase).toBe("you");
    }
  });

  it.each([
    ["npc-jackson", "Coach Jackson"],
    ["never-ship", "Captain Pepper"],
    ["never-inn", "The innkeeper"],
    ["standup", "Ava"],
  ])("names the tutor of %s %s", (id, name) => {
    expect(tutorName(findTopic(id)!)).toBe(name);
  });

  it("names the desk sellers and plays a character's own talk with its voice", () => {
    expect(tutorName(deskTopic("port", "w1", ["w2"])!)).toBe("Old Tom");
    expect(tutorName(deskTopic("airport", "w3", ["w2"])!)).toBe("Dana");
    const hosted = findTopic("never-ship")!;
    expect(hosted.opening).not.toBe(findTopic("npc-pepper")!.opening);
    expect(findTopic("npc-pepper")!.voice).toBe("ash");
  });

  it("keeps a ticket from a reply that is also done, grants 10 XP and goes on", async () => {
    const desk = deskTopic("port", "w1", ["w2"])!;
    coach.replies.push(() =>
      Promise.resolve({ reply: "Here is your ticket!", corrections: [], done: true, ticket: "w2" }),
    );
    const s = session(desk);
    await playAnswers(s, ["Harbor Town, please."]);
    expect(s.state.ticket).toBe("w2");
    expect(s.state.over).toBe(false);
    expect((await rows("xp")).map((x) => [x.amount, x.reason])).toEqual([[10, "talk"]]);
    expect(coach.of("reply")[0]!.input.topic.desk).toEqual({ kind: "port", from: "w1" });
  });

  it("refuses a ticket to a world the desk does not offer", async () => {
    coach.replies.push(() =>
      Promise.resolve({ reply: "Off you go.", corrections: [], ticket: "w5" }),
    );
    const s = session(deskTopic("port", "w1", ["w2"])!);
    await playAnswers(s, ["Seoul."]);
    expect(s.state.ticket).toBeUndefined();
    expect(await rows("xp")).toEqual([]);
  });

  it("ends the talk on done without a ticket and refuses later answers", async () => {
    coach.replies.push(() => Promise.resolve({ reply: "Goodbye!", corrections: [], done: true }));
    const s = session(standup);
    await playAnswers(s, ["I fixed a bug.", "One more thing."]);
    expect(s.state.over).toBe(true);
    expect(coach.of("reply")).toHaveLength(1);
  });

  it("asks before finishing a level talk after 2 answers, and stores no progress then", async () => {
    const s = session(inn, { level: LEVEL });
    await playAnswers(s, ["Two nights.", "How much is it?"]);
    await s.requestFinish();
    expect(s.state.askingFinish).toBe(true);
    expect(await rows("talks")).toEqual([]);
    s.keepTalking();
    expect(s.state.askingFinish).toBe(false);
    await s.finish();
    expect(await rows("talks")).toHaveLength(1);
    expect(await rows("progress")).toEqual([]);
  });

  it("finishes a level talk after 3 answers at once: talk, cards, 30 XP and stars", async () => {
    const s = session(inn, { level: LEVEL });
    await playAnswers(s, ["i have 20 years", "I like tea.", "people is nice"]);
    await s.requestFinish();
    expect(s.state.phase).toBe("done");
    expect(s.state.report?.headline).toBe("Good talk");
    const [talk] = await rows("talks");
    expect(talk).toMatchObject({ topic: "never-inn", report: REPORT });
    expect((talk!.turns as unknown[]).length).toBe(7);
    const cards = await rows("cards");
    expect(cards.map((c) => [c.front, c.back, c.source])).toEqual([
      ['Say it better: "i have 20 years"', "I am 20 years old.", "talk"],
      ['Say it better: "people is nice"', "People are nice.", "talk"],
    ]);
    expect((await rows("xp")).map((x) => x.amount)).toEqual([30]);
    expect(await rows("progress")).toEqual([
      expect.objectContaining({ _id: "w0-inn", world: "w0", stars: 2, best: 3 }),
    ]);
  });

  it("never asks before finishing a free talk", async () => {
    const s = session(findTopic("npc-jackson")!, {});
    await playAnswers(s, ["I play football."]);
    await s.requestFinish();
    expect(s.state.askingFinish).toBe(false);
    expect(await rows("talks")).toHaveLength(1);
  });

  it("stores nothing and grants nothing when the learner never answered", async () => {
    const s = session(inn, { level: LEVEL });
    await s.start();
    await s.requestFinish();
    expect(s.state).toMatchObject({ phase: "done", report: null });
    expect(coach.of("report")).toEqual([]);
    expect([...(await rows("talks")), ...(await rows("xp"))]).toEqual([]);
  });

  it("stores a talk whose report failed with the fallback: 30 XP, no card, 3 stars", async () => {
    coach.replies.push(() =>
      Promise.resolve({
        reply: "Sorry?",
        corrections: [{ said: "i have 20 years", better: "I am 20", why: "Age uses be." }],
      }),
    );
    coach.reportAnswer = () => Promise.reject(new Error("coach 500"));
    const s = session(inn, { level: LEVEL });
    await playAnswers(s, ["i have 20 years", "b", "c"]);
    await s.requestFinish();
    expect(s.state.reportError).toBe("coach 500");
    expect(s.state.report).toEqual(
      fallbackReport(
        ["i have 20 years", "b", "c"],
        [{ said: "i have 20 years", better: "I am 20", why: "Age uses be." }],
      ),
    );
    expect(s.state.report!.patterns[0]!.rule).toBe("Age uses be.");
    expect(await rows("talks")).toHaveLength(1);
    expect(await rows("cards")).toEqual([]);
    expect((await rows("xp")).map((x) => x.amount)).toEqual([30]);
    expect((await rows("progress"))[0]).toMatchObject({ stars: 3, best: 3 });
  });

  it("ignores a reply that arrives after Finish", async () => {
    const late = deferred<unknown>();
    coach.replies.push(() => late.promise);
    const s = session(standup);
    await s.start();
    const sending = s.send("I worked on tests.");
    expect(s.state.phase).toBe("thinking");
    await s.finish();
    late.resolve({ reply: "Too late!", corrections: [{ said: "a", better: "b", why: "c" }] });
    await sending;
    expect(s.state.turns.map((t) => t.text)).toEqual([standup.opening, "I worked on tests."]);
    const [talk] = await rows("talks");
    expect(talk!.corrections).toEqual([]);
    expect(played).toEqual([standup.opening]);
  });

  it("lets only the latest help fill the help panel", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    coach.helps.push(
      () => first.promise,
      () => second.promise,
    );
    const s = session(standup);
    await s.start();
    const a = s.fetchHelp();
    const b = s.fetchHelp();
    second.resolve({ meaning: "new", ideas: ["Yes."] });
    await b;
    first.resolve({ meaning: "old", ideas: [] });
    await a;
    expect(s.state.help).toEqual({ loading: false, meaning: "new", ideas: ["Yes."] });
  });

  it("returns the turn to the learner when a reply fails, keeping the answer in the log", async () => {
    coach.replies.push(() => Promise.reject(new Error("the coach is down")));
    const s = session(standup);
    await playAnswers(s, ["Hello."]);
    expect(s.state).toMatchObject({ phase: "you", error: "the coach is down" });
    expect(s.state.turns.map((t) => t.role)).toEqual(["tutor", "you"]);
    await s.send("Hello again.");
    expect(s.state.turns.map((t) => t.role)).toEqual(["tutor", "you", "you", "tutor"]);
  });

  it("refuses a reply without a line as a failure", async () => {
    coach.replies.push(() => Promise.resolve({ corrections: [] }));
    const s = session(standup);
    await playAnswers(s, ["Hello."]);
    expect(s.state.phase).toBe("you");
    expect(s.state.error).toMatch(/can not read/);
  });

  it("fetches help at the start and after each reply when tips are on", async () => {
    const s = session(standup, { tips: true });
    await playAnswers(s, ["Hello."]);
    await Promise.resolve();
    expect(coach.of("help").map((c) => c.input.turns.length)).toEqual([1, 3]);
  });

  it("shows a listen button's failure in the error line until cleared, and not once closed", async () => {
    const s = session(standup);
    await s.start();
    s.showError("The voice is busy. Try again in a moment.");
    expect(s.state.error).toBe("The voice is busy. Try again in a moment.");
    s.showError(null);
    expect(s.state.error).toBe("");
    s.close();
    s.showError("late");
    expect(s.state.error).toBe("");
  });

  it("offers writing after three microphone errors, and a transcript hides it", async () => {
    const s = session(standup);
    await s.start();
    s.microphoneError("No sound.");
    s.microphoneError("");
    s.microphoneError("No sound.");
    expect(s.offersWriting).toBe(false);
    s.microphoneError("No sound.");
    expect(s.offersWriting).toBe(true);
    await s.transcript("I fixed the login.");
    expect(s.offersWriting).toBe(false);
    expect(s.state.turns.at(-2)!.text).toBe("I fixed the login.");
  });
});

describe("talk rules", () => {
  it.each([
    [3, 300],
    [10, 600],
    [12, 600],
    [7, 420],
    [undefined, 300],
    [0, 300],
    [-2, 300],
  ])("runs a %s minute topic on a %i second clock", (minutes, seconds) => {
    expect(clockSeconds(minutes)).toBe(seconds);
  });

  it("writes the clock as minutes and two-digit seconds", () => {
    expect([clockText(300), clockText(65), clockText(9), clockText(-3)]).toEqual([
      "5:00",
      "1:05",
      "0:09",
      "0:00",
    ]);
  });

  it("practises the rewrites in error, else the phrases", () => {
    expect(practiceSentences(REPORT)).toEqual(["I am 20 years old.", "People are nice."]);
    const clean = { ...REPORT, rewrites: [{ said: "Hi.", natural: "Hi.", ok: true }] };
    expect(practiceSentences(clean)).toEqual(["Could I have the bill, please?"]);
    expect(practiceSentences({ ...clean, phrases: [] })).toEqual([]);
  });

  it.each([
    ["Ana Maria", "Ana"],
    ["  d'Ávila-Souza x", "d'Ávila-Souza"],
    ["123 Bob", undefined],
    ["J0hn", "Jhn"],
    ["", undefined],
    ["Maximiliano-Alessandro-Francisco", "Maximiliano-Alessandro-F"],
  ])("reads the learner's name from %j", (user, name) => {
    const learner = learnerOf({ country: "BR", age: "adult", gender: "woman" }, user);
    expect(learner.name).toBe(name);
    expect(learner).toMatchObject({ country: "BR", age: "adult", gender: "woman" });
  });
});
