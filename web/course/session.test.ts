import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createAppStore, SqliteStore, type AppStore } from "../db";
import { betterSqliteConnect } from "../db/better-sqlite-driver";
import { choiceExercise, listenExercise, speakExercise, writeExercise } from "./exercises";
import { LessonSession, starsFor, type SessionOptions } from "./session";
import type { Exercise, Level, World } from "./types";

const choice = (n: number) =>
  choiceExercise(`c${n}`, `I ___ ${n}.`, "am", ["am", "is", "are"], "I am.", `Eu sou ${n}.`);

function fixture(exercises: Exercise[]): { level: Level; world: World } {
  const level: Level = { id: "t-one", title: "Test one", kind: "lesson", exercises };
  const after: Level = { id: "t-two", title: "Test two", kind: "lesson", exercises: [] };
  return { level, world: { id: "t", title: "Test world", levels: [level, after] } };
}

const SHORT = [
  choice(1),
  choice(2),
  listenExercise("l1", "Good morning.", "A greeting."),
  choice(3),
  speakExercise("s1", "I am fine.", "An answer."),
  choice(4),
];
const ALL_ON = { speaker: true, listener: true, coach: true };

let dir: string;
let store: AppStore;
let clock: number;

beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "lesson-"));
  store = createAppStore({
    storage: { getItem: () => null, setItem: () => undefined },
    store: new SqliteStore(betterSqliteConnect((n) => join(dir, `ndb-${n}.db`))),
  });
  clock = Date.UTC(2025, 0, 1, 9);
});
afterEach(async () => {
  await store.db.close();
  rmSync(dir, { recursive: true, force: true });
});

async function openSession(
  exercises: Exercise[],
  more: Partial<SessionOptions> = {},
): Promise<LessonSession> {
  const course = fixture(exercises);
  const session = new LessonSession({
    levelId: "t-one",
    store,
    status: () => Promise.resolve(ALL_ON),
    now: () => new Date((clock += 1000)),
    course: (id) => (id === "t-one" ? course : undefined),
    log: () => undefined,
    ...more,
  });
  await session.open();
  return session;
}

/** Answers the current exercise right or wrong and continues. */
async function play(session: LessonSession, right: boolean, andContinue = true): Promise<void> {
  const e = session.current!;
  const wrong = e.kind === "choice" ? "is" : "nothing like it";
  if (e.kind === "speak") {
    session.hearTranscript(right ? e.answer : wrong);
    if (!session.state.judged) session.hearTranscript(wrong);
  } else {
    session.setAnswer(right ? e.answer : wrong);
    session.check();
  }
  expect(session.state.judged).toBe(true);
  if (andContinue) await session.continue();
}

async function settle(): Promise<void> {
  // Writes of the place and the XP are started without waiting; let the store's queue drain.
  await store.runs.get("none");
  await store.xp.count();
}

async function xpSum(): Promise<number> {
  await settle();
  const docs = await store.xp.query({}).all();
  return docs.reduce((sum, d) => sum + Number(d.amount), 0);
}

describe("stars", () => {
  it.each([
    [0, 0, 0],
    [4, 4, 3],
    [22, 17, 2],
    [22, 16, 1],
    [4, 3, 2],
    [1, 0, 1],
  ])("total %i with %i right gives %i", (total, correct, stars) => {
    expect(starsFor(total, correct)).toBe(stars);
  });
});

describe("a lesson session on a real store", () => {
  it("leaves out listen and speak when the feature status fails, and scores 4 of 4", async () => {
    const session = await openSession(SHORT, { status: () => Promise.reject(new Error("down")) });
    expect(session.state.list.map((e) => e.id)).toEqual(["c1", "c2", "c3", "c4"]);
    for (let i = 0; i < 4; i++) await play(session, true);
    const result = session.state.result!;
    expect(session.state.phase).toBe("done");
    expect(result).toMatchObject({ correct: 4, total: 4, xp: 60, stars: 3, misses: [] });
    expect(result.next).toEqual({ id: "t-two", title: "Test two" });
    expect(await store.progress.get("t-one")).toMatchObject({ world: "t", stars: 3, best: 4 });
    expect(await store.runs.get("t-one")).toMatchObject({ next: "", ended: true, missed: [] });
    expect(await xpSum()).toBe(60);
  });

  it.each([
    [5, 2, 190],
    [6, 1, 180],
  ])(
    "of 22 exercises with %i missed gives %i stars and %i XP, a card per missed choice",
    async (misses, stars, xp) => {
      const list = Array.from({ length: 22 }, (_, i) => choice(i));
      const session = await openSession(list);
      for (let i = 0; i < 22; i++) await play(session, i >= misses);
      expect(session.state.result).toMatchObject({ correct: 22 - misses, total: 22, stars, xp });
      expect(session.state.result!.newCards).toHaveLength(misses);
      expect(await store.progress.get("t-one")).toMatchObject({ stars, best: 22 - misses });
      const cards = await store.cards.query({}).all();
      expect(cards.map((c) => c.front).sort()).toEqual(
        list
          .slice(0, misses)
          .map((e) => e.sentence)
          .sort(),
      );
      expect(cards[0]).toMatchObject({ back: "am", source: "lesson" });
      expect(await xpSum()).toBe(xp);
    },
  );

  it("counts only the one answer left when every other exercise is skipped", async () => {
    const list = [
      listenExercise("l1", "Hello.", "x"),
      speakExercise("s1", "Bye.", "x"),
      listenExercise("l2", "Good night.", "x"),
    ];
    const session = await openSession(list);
    await session.skip();
    await session.skip();
    expect(session.state.skipped).toBe(2);
    await play(session, false);
    expect(session.state.result).toMatchObject({ total: 1, correct: 0, stars: 1, xp: 20 });
    expect(session.state.result!.misses).toEqual([
      expect.objectContaining({ id: "l2", said: "nothing like it" }),
    ]);
  });

  it("gives a speak exercise two tries, of which only the last counts", async () => {
    const session = await openSession([speakExercise("s1", "I am fine.", "x"), choice(1)]);
    session.hearTranscript("");
    expect(session.state.failedTries).toBe(0);
    session.hearTranscript("you are fun");
    expect(session.state).toMatchObject({ failedTries: 1, judged: false, missed: [] });
    session.hearTranscript("you are fine");
    expect(session.state).toMatchObject({ judged: true, right: false });
    expect(session.state.missed.map((e) => e.id)).toEqual(["s1"]);

    const again = await openSession([speakExercise("s1", "I am fine.", "x")], {
      levelId: "t-one",
    });
    again.hearTranscript("you are fun");
    again.hearTranscript("I am fine");
    expect(again.state).toMatchObject({ judged: true, right: true, missed: [] });
  });

  it("does nothing on Enter with an empty field or before a speak exercise is judged", async () => {
    const session = await openSession([
      writeExercise("w1", "Eu estou bem.", "I am fine.", "x"),
      speakExercise("s1", "I am fine.", "x"),
    ]);
    session.setAnswer("   ");
    await session.enter();
    expect(session.state.judged).toBe(false);
    session.setAnswer("I am fine");
    await session.enter();
    expect(session.state).toMatchObject({ judged: true, right: true });
    await session.enter();
    expect(session.current!.id).toBe("s1");
    await session.enter();
    expect(session.state).toMatchObject({ index: 1, judged: false });
    await settle();
  });

  it("resumes at exercise 8 after closing at 7, and starts at 1 once the level is finished", async () => {
    const list = Array.from({ length: 10 }, (_, i) => choice(i));
    const first = await openSession(list);
    for (let i = 0; i < 6; i++) await play(first, i !== 2 && i !== 4);
    await play(first, false, false); // exercise 7 judged, then the lesson is closed
    first.dispose();
    await settle();

    const second = await openSession(list);
    expect(second.state).toMatchObject({ index: 7, resumed: true, skipped: 0 });
    expect(second.state.missed.map((e) => e.id)).toEqual(["c2", "c4", "c6"]);
    for (let i = 7; i < 10; i++) await play(second, true);
    expect(second.state.result).toMatchObject({ correct: 7, total: 10, xp: 90 });
    expect(second.state.result!.misses.map((m) => m.said)).toEqual([
      undefined,
      undefined,
      undefined,
    ]);

    const third = await openSession(list);
    expect(third.state).toMatchObject({ index: 0, resumed: false, missed: [] });
    await play(third, true);
    await play(third, false);
    third.dispose();
    await settle();
    const fourth = await openSession(list);
    expect(fourth.state).toMatchObject({ index: 2, resumed: true });
    fourth.startAgain();
    expect(fourth.state).toMatchObject({ index: 0, resumed: false, missed: [] });
    await settle();
    expect(await store.runs.get("t-one")).toMatchObject({ next: "", ended: true });
  });

  it("lifts a level to three stars after a perfect practice, and writes nothing otherwise", async () => {
    const list = Array.from({ length: 6 }, (_, i) => choice(i));
    const normal = await openSession(list);
    for (let i = 0; i < 6; i++) await play(normal, i >= 3);
    expect(await store.progress.get("t-one")).toMatchObject({ stars: 1, best: 3 });
    const practiseIds = normal.state.result!.misses.map((m) => m.id);
    const xpBefore = await xpSum();
    const cardsBefore = await store.cards.count();

    const failing = await openSession(list, { only: practiseIds });
    expect(failing.state.list).toHaveLength(3);
    await play(failing, true);
    await play(failing, false);
    await play(failing, true);
    expect(failing.state.result).toMatchObject({ stars: 1, xp: 0, newCards: [] });
    expect(await store.progress.get("t-one")).toMatchObject({ stars: 1, _v: 1 });

    const perfect = await openSession(list, { only: practiseIds });
    for (let i = 0; i < 3; i++) await play(perfect, true);
    expect(perfect.state.result).toMatchObject({ stars: 3, isPractice: true, xp: 0 });
    expect(await store.progress.get("t-one")).toMatchObject({ stars: 3, best: 3 });
    expect(await xpSum()).toBe(xpBefore);
    expect(await store.cards.count()).toBe(cardsBefore);
  });

  it("keeps the finish guard after a failed write and retries without writing a card twice", async () => {
    let failXp = true;
    const flaky: AppStore = {
      ...store,
      xp: {
        ...store.xp,
        insert: (doc: Record<string, unknown>) => {
          if (doc.reason === "level" && failXp) return Promise.reject(new Error("disk full"));
          return store.xp.insert(doc);
        },
      } as AppStore["xp"],
    };
    const session = await openSession([choice(1), choice(2)], { store: flaky });
    await play(session, false);
    await play(session, true);
    expect(session.state).toMatchObject({ phase: "failed", finishError: "disk full" });
    await session.continue();
    expect(session.state.phase).toBe("failed");
    failXp = false;
    await session.retryFinish();
    expect(session.state.phase).toBe("done");
    expect(await store.cards.count()).toBe(1);
    expect(await xpSum()).toBe(30);
  });

  it("has nothing to play when a practice run needs a feature that is off", async () => {
    const session = await openSession(SHORT, {
      only: ["l1", "s1"],
      status: () => Promise.resolve({ speaker: false, listener: false, coach: false }),
    });
    expect(session.state.phase).toBe("empty");
  });
});
