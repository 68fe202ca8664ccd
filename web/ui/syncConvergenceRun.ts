// Test support: three devices of one account over real SQLite files, the app's own writers and
// random syncs, some of them failing, against a sync server; at the end they must all hold the same.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect } from "vitest";
import {
  LessonSession,
  STAGES,
  WORLDS,
  XP_AWARDS,
  awardXp,
  choiceExercise,
  gradeCard,
  type CardDoc,
  type Exercise,
  type Level,
  type Rating,
  type World,
} from "../course";
import {
  ACCOUNT_KEY,
  SqliteStore,
  canonicalJson,
  createAppStore,
  type AppStore,
  type Doc,
} from "../db";
import { betterSqliteConnect } from "../db/better-sqlite-driver";
import { SYNC_COLLECTIONS, Syncer, type Change, type SyncSend } from "../sync";
import { acknowledgeStage, setCurrentWorld } from "./profileWrites";

const T0 = Date.UTC(2026, 5, 1, 8);
/** XP events already on the server: more than one request's worth. */
const HISTORY = 520;

/**
 * How the next request fails: refused before the server saw it, lost after the server committed
 * it, or answered with the server's own error.
 */
export type SyncFault = "request" | "answer" | "error";

/** The server side of a run. */
export interface ConvergenceServer {
  /** The one request of every device (the same account). */
  send: SyncSend;
  /** Makes the next request fail. */
  failNext(fault: SyncFault): void;
  /** Every document the server holds now, read without faults. */
  documents(): Promise<Change[]>;
}

export interface ConvergenceOptions {
  seed: number;
  rounds: number;
  server: ConvergenceServer;
  /** The signed-in account the devices stamp their documents with. */
  accountId?: string;
}

/** A small seeded source of randomness, so that a failing run can be played again. */
export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Plays one run; a failure names the seed that plays it again. */
export async function runConvergence(options: ConvergenceOptions): Promise<void> {
  const dirs: string[] = [];
  const devices: Device[] = [];
  try {
    await converge(options, dirs, devices);
  } catch (error) {
    throw new Error(
      `sync convergence failed with seed ${options.seed} (SYNC_SEED=${options.seed} plays it again)`,
      { cause: error },
    );
  } finally {
    for (const d of devices) await d.store.db.close();
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  }
}

/** The seeds of a run: SYNC_SEED when given, else a new one and two fixed ones. */
export function convergenceSeeds(): number[] {
  const given = Number(process.env.SYNC_SEED);
  return Number.isInteger(given) && given > 0 ? [given] : [Date.now() % 1_000_000, 7, 1234];
}

const choice = (n: number) =>
  choiceExercise(`c${n}`, `I ___ ${n}.`, "am", ["am", "is", "are"], "I am.", `Eu sou ${n}.`);
const LEVELS: Level[] = ["t-one", "t-two", "t-three"].map((id) => ({
  id,
  title: id,
  kind: "lesson",
  exercises: [choice(1), choice(2), choice(3)] as Exercise[],
}));
const TEST_WORLD: World = { id: "t", title: "Test world", levels: LEVELS };

interface Device {
  name: string;
  store: AppStore;
  syncer: Syncer;
  now: () => number;
}

/** What a document holds, the same wherever it is kept: no `_id`/`_v`, profile lists in order. */
function content(collection: string, doc: Doc): string {
  const fields: Doc = { ...doc };
  delete fields._id;
  delete fields._v;
  if (collection === "profile") {
    // A merge that changes no content keeps the local stamps, so profiles agree on content only.
    for (const stamp of ["updated_at", "user_id", "provider", "session_id", "device_id"]) {
      delete fields[stamp];
    }
    for (const [k, v] of Object.entries(fields)) {
      if (Array.isArray(v)) fields[k] = v.map(canonicalJson).sort();
    }
  }
  return canonicalJson(fields);
}

async function holdings(store: AppStore): Promise<Map<string, string>> {
  const out = new Map<string, string>();
  for (const name of SYNC_COLLECTIONS) {
    for await (const doc of store.plain[name].each()) {
      out.set(`${name}/${String(doc._id)}`, content(name, doc));
    }
  }
  return out;
}

async function starsOf(store: AppStore): Promise<Map<string, number>> {
  const out = new Map<string, number>();
  for (const doc of await store.plain.progress.all())
    out.set(String(doc._id), Number(doc.stars ?? 0));
  return out;
}

async function converge(
  { seed, rounds, server, accountId = "acct-1" }: ConvergenceOptions,
  dirs: string[],
  opened: Device[],
): Promise<void> {
  const random = mulberry32(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
  // Faults only while the rounds run: the closing syncs are fault-free.
  let faulty = true;
  const drawFault = () => {
    const r = random();
    if (r < 0.1) server.failNext("request");
    else if (r < 0.2) server.failNext("answer");
    else if (r < 0.28) server.failNext("error");
  };
  const send: SyncSend = (cursor, changes) => {
    if (faulty) drawFault();
    return server.send(cursor, changes);
  };
  // One clock for the machine; each device's times are distinct (its own remainder), so no two
  // devices ever stamp the same millisecond.
  let tick = 0;
  const open = (i: number): Device => {
    const dir = mkdtempSync(join(tmpdir(), `converge-${i}-`));
    dirs.push(dir);
    const storage = new Map<string, string>([[ACCOUNT_KEY, accountId]]);
    const kv = {
      getItem: (k: string) => storage.get(k) ?? null,
      setItem: (k: string, v: string) => void storage.set(k, v),
    };
    const now = () => T0 + ++tick * 4 + i;
    const store = createAppStore({
      storage: kv,
      store: new SqliteStore(betterSqliteConnect((n) => join(dir, `ndb-${n}.db`))),
      now,
    });
    const syncer = new Syncer({ plain: store.plain, send, storage: kv, now, log: () => {} });
    const device = { name: `device ${i}`, store, syncer, now };
    opened.push(device);
    return device;
  };

  // An older machine left a history of more than one page on the server, so that the devices'
  // first syncs go out in batches and come back in pages, each of which may fail.
  const older = open(3);
  for (let n = 0; n < HISTORY; n++) {
    await awardXp(older.store, XP_AWARDS.review, "review", new Date(older.now()));
  }
  faulty = false;
  await older.syncer.syncNow();
  faulty = true;
  const xpAnywhere = new Set((await older.store.plain.xp.all()).map((doc) => String(doc._id)));
  expect(xpAnywhere.size, "the older machine's history").toBe(HISTORY);
  const history = (await server.documents()).filter((c) => c.collection === "xp");
  expect(history.length, "the history on the server").toBe(HISTORY);

  const devices = [open(0), open(1), open(2)];

  const visitedAnywhere = new Set<string>();
  const stagesAnywhere = new Set<string>();
  // The most stars each level ever had on the server. A replay may lower a device's own count
  // before it synced (its stars were never sent), but stars the server once held are never lost.
  const serverBest = new Map<string, number>();
  const noteServerStars = async () => {
    for (const c of await server.documents()) {
      if (c.collection !== "progress") continue;
      const stars = Number(c.doc.stars ?? 0);
      serverBest.set(c.id, Math.max(serverBest.get(c.id) ?? 0, stars));
    }
  };

  const finishLesson = async (d: Device) => {
    const levelId = pick(LEVELS).id;
    const session = new LessonSession({
      levelId,
      store: d.store,
      status: () => Promise.resolve({ speaker: true, listener: true, coach: true }),
      now: () => new Date(d.now()),
      course: (id) =>
        LEVELS.some((l) => l.id === id)
          ? { level: LEVELS.find((l) => l.id === id)!, world: TEST_WORLD }
          : undefined,
      log: () => undefined,
    });
    await session.open();
    while (session.state.phase === "running") {
      session.setAnswer(random() < 0.6 ? "am" : "is");
      session.check();
      await session.continue();
    }
    expect(session.state.phase, `${d.name} finished ${levelId}`).toBe("done");
  };

  const gradeOne = async (d: Device) => {
    const cards = await d.store.cards.all();
    if (cards.length === 0) return;
    const card = pick(cards) as unknown as CardDoc & { _id: string };
    const rating = pick([1, 2, 3, 4] as Rating[]);
    await d.store.cards.update(card._id, { $set: gradeCard(card, rating, new Date(d.now())) });
    await awardXp(d.store, XP_AWARDS.review, "review", new Date(d.now()));
  };

  const moveSpot = async (d: Device) => {
    const at = new Date(d.now()).toISOString();
    await d.store.state.upsert({
      _id: "spot",
      x: Math.floor(random() * 900),
      y: Math.floor(random() * 900),
      dir: pick(["up", "down", "left", "right"]),
      at,
    });
  };

  const checkedSync = async (d: Device) => {
    const before = await starsOf(d.store);
    await d.syncer.syncNow();
    const after = await starsOf(d.store);
    for (const [id, stars] of before) {
      expect(
        after.get(id) ?? 0,
        `${d.name}: the stars of ${id} went down in a sync`,
      ).toBeGreaterThanOrEqual(stars);
    }
  };

  // Sometimes two devices sync at the same time, as two machines of one learner may.
  const syncSome = async (d: Device) => {
    const together = random() < 0.25 ? devices.filter((other) => other !== d) : [];
    const syncing = [d, ...(together.length > 0 ? [pick(together)] : [])];
    await Promise.all(syncing.map(checkedSync));
    await noteServerStars();
  };

  for (let round = 0; round < rounds; round++) {
    const d = pick(devices);
    const action = random();
    if (action < 0.25) await finishLesson(d);
    else if (action < 0.35) await gradeOne(d);
    else if (action < 0.45) {
      const world = pick(WORLDS).id;
      visitedAnywhere.add(world);
      await setCurrentWorld(d.store, world);
    } else if (action < 0.52) {
      const stage = pick(STAGES).id;
      stagesAnywhere.add(stage);
      await acknowledgeStage(d.store, stage);
    } else if (action < 0.62) await moveSpot(d);
    else await syncSome(d);
    for (const doc of await d.store.plain.xp.all()) xpAnywhere.add(String(doc._id));
  }

  // Fault-free syncs, each device in turn, until nothing changes.
  faulty = false;
  for (let pass = 0; pass < 3; pass++) for (const d of devices) await d.syncer.syncNow();
  await noteServerStars();

  const [first, ...others] = await Promise.all(devices.map((d) => holdings(d.store)));
  for (const [i, other] of others.entries()) {
    expect(other, `device ${i + 1} differs from device 0`).toEqual(first);
  }
  const onServer = new Map(
    (await server.documents()).map((c) => [
      `${c.collection}/${c.id}`,
      content(c.collection, c.doc),
    ]),
  );
  expect(onServer, "the server differs from the devices").toEqual(first);

  const profile = (await devices[0]!.store.plain.profile.get("me")) ?? {};
  expect(new Set(profile.visited as string[])).toEqual(
    new Set([...(profile.visited as string[]), ...visitedAnywhere]),
  );
  for (const s of stagesAnywhere) expect(profile.stages, `stage ${s}`).toContain(s);
  const xpIds = new Set((await devices[0]!.store.plain.xp.all()).map((doc) => String(doc._id)));
  expect(xpIds).toEqual(xpAnywhere);
  expect(Object.fromEntries(await starsOf(devices[0]!.store))).toEqual(
    Object.fromEntries(serverBest),
  );
}
