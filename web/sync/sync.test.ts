import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ACCOUNT_KEY, SqliteStore, createAppStore, type AppStore, type Doc } from "../db";
import { betterSqliteConnect } from "../db/better-sqlite-driver";
import {
  DEFAULT_TIME,
  FAILED_LOG,
  Syncer,
  readSyncState,
  syncStateKey,
  writeSyncState,
  type Change,
  type PageVisibility,
  type SyncAnswer,
  type SyncOptions,
} from ".";
import { FakeSyncServer } from "./test-server";

const ACCOUNT = "acct-1";
const T0 = Date.parse("2026-03-01T10:00:00.000Z");

let dir: string;
let storage: Map<string, string>;
let clock: number;
let store: AppStore;
let server: FakeSyncServer;
let logs: { message: string; detail: unknown }[];

const kv = () => ({
  getItem: (k: string) => storage.get(k) ?? null,
  setItem: (k: string, v: string) => void storage.set(k, v),
});

function syncer(options: Partial<SyncOptions> = {}): Syncer {
  return new Syncer({
    plain: store.plain,
    send: server.send,
    storage: kv(),
    now: () => clock,
    log: (message, detail) => logs.push({ message, detail }),
    ...options,
  });
}

const iso = (ms: number) => new Date(ms).toISOString();

/** A change as another device would send it. */
function remote(collection: string, id: string, at: string, fields: Doc): Change {
  return { collection, id, updated_at: at, doc: { ...fields, updated_at: at } };
}

const stripped = (doc: Doc | null) => {
  if (doc === null) return null;
  const { _v, ...rest } = doc;
  void _v;
  return rest;
};

beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "sync-"));
  storage = new Map();
  clock = T0;
  logs = [];
  server = new FakeSyncServer();
  store = createAppStore({
    storage: kv(),
    store: new SqliteStore(betterSqliteConnect((n) => join(dir, `ndb-${n}.db`))),
    now: () => clock,
  });
});

afterEach(async () => {
  vi.useRealTimers();
  await store.db.close();
  rmSync(dir, { recursive: true, force: true });
});

describe("one sync", () => {
  it("sends every document on the first sync, those from before sign-in with the default time", async () => {
    // Written before an account was known: no owner stamp, and profile/state have no time of their own.
    await store.profile.upsert({ _id: "me", visited: ["neverland"] });
    await store.state.upsert({ _id: "welcome", done: true });
    await store.xp.insert({ _id: "x1", amount: 10, at: iso(T0 - 5000) });
    storage.set(ACCOUNT_KEY, ACCOUNT);
    clock += 1000;
    await store.progress.upsert({ _id: "nl-1", world: "neverland", stars: 2, at: iso(clock) });

    await syncer().syncNow();

    expect(server.requests).toHaveLength(1);
    const sent = server.requests[0]!;
    expect(sent.cursor).toBe(0);
    expect(sent.changes.map((c) => [c.collection, c.id, c.updated_at])).toEqual([
      ["progress", "nl-1", iso(clock)],
      ["xp", "x1", iso(T0 - 5000)],
      ["profile", "me", DEFAULT_TIME],
      ["state", "welcome", DEFAULT_TIME],
    ]);
    // The stamped owner fields travel; the store's own `_id` and `_v` do not.
    const progress = sent.changes[0]!.doc;
    expect(progress).toMatchObject({ stars: 2, user_id: ACCOUNT, updated_at: iso(clock) });
    expect(progress).not.toHaveProperty("_id");
    expect(progress).not.toHaveProperty("_v");
    expect(readSyncState(kv(), ACCOUNT)).toEqual({ cursor: 4, pushedAt: iso(clock) });
    expect(logs).toEqual([]);
  });

  it("does nothing while no account id is stored", async () => {
    await store.xp.insert({ _id: "x1", amount: 10, at: iso(T0) });
    await syncer().syncNow();
    expect(server.requests).toEqual([]);
  });

  it("sends 1,201 changes in requests of 500, 500 and 201, then only what changed", async () => {
    storage.set(ACCOUNT_KEY, ACCOUNT);
    const docs = Array.from({ length: 1201 }, (_, i) => ({
      _id: `x${String(i).padStart(4, "0")}`,
      amount: 10,
      at: iso(T0),
    }));
    await store.xp.insert(docs);
    clock += 1;
    const s = syncer();
    await s.syncNow();
    expect(server.requests.map((r) => r.changes.length)).toEqual([500, 500, 201]);
    // Each request carries the cursor the one before it was answered with.
    expect(server.requests.map((r) => r.cursor)).toEqual([0, 500, 1000]);
    expect(server.requests.flatMap((r) => r.changes.map((c) => c.id))).toEqual(
      docs.map((d) => d._id),
    );

    clock += 60_000;
    await store.xp.insert({ _id: "later", amount: 5, at: iso(clock) });
    await s.syncNow();
    expect(server.requests.slice(3).map((r) => r.changes.map((c) => c.id))).toEqual([["later"]]);
  });

  it("reads the server's pages while it says there is more", async () => {
    server.seed(
      Array.from({ length: 1100 }, (_, i) =>
        remote("cards", `c${i}`, iso(T0), { front: `f${i}`, back: "b", due: iso(T0) }),
      ),
    );
    storage.set(ACCOUNT_KEY, ACCOUNT);
    await syncer().syncNow();
    expect(server.requests.map((r) => [r.cursor, r.changes.length])).toEqual([
      [0, 0],
      [500, 0],
      [1000, 0],
    ]);
    expect(await store.plain.cards.count()).toBe(1100);
    expect(readSyncState(kv(), ACCOUNT).cursor).toBe(1100);
  });

  it("sends the same changes from the old cursor after the server failed", async () => {
    storage.set(ACCOUNT_KEY, ACCOUNT);
    await store.xp.insert({ _id: "x1", amount: 10, at: iso(T0) });
    clock += 1;
    const s = syncer();
    await s.syncNow();
    clock += 10_000;
    await store.progress.upsert({ _id: "nl-1", stars: 1, at: iso(clock) });
    clock += 1;
    const before = storage.get(syncStateKey(ACCOUNT));

    server.failNext();
    clock += 10_000;
    await expect(s.syncNow()).resolves.toBeUndefined();
    expect(logs.map((l) => l.message)).toEqual([FAILED_LOG]);
    expect(String(logs[0]!.detail)).toMatch(/the server failed/);
    expect(storage.get(syncStateKey(ACCOUNT))).toBe(before);

    clock += 10_000;
    await s.syncNow();
    const [failed, retried] = server.requests.slice(1);
    expect(retried).toEqual(failed);
    expect(retried!.changes.map((c) => c.id)).toEqual(["nl-1"]);
  });

  it("sends local writes made while a sync ran with the next sync", async () => {
    storage.set(ACCOUNT_KEY, ACCOUNT);
    await store.xp.insert({ _id: "x1", amount: 10, at: iso(clock) });
    clock += 1;
    const s = syncer({
      send: async (cursor, changes) => {
        clock += 5;
        await store.xp.insert({
          _id: `during-${server.requests.length}`,
          amount: 1,
          at: iso(clock),
        });
        return server.send(cursor, changes);
      },
    });
    await s.syncNow();
    await s.syncNow();
    expect(server.requests.map((r) => r.changes.map((c) => c.id))).toEqual([["x1"], ["during-0"]]);
  });

  it("sends again a document stamped in the very millisecond the last sync started", async () => {
    storage.set(ACCOUNT_KEY, ACCOUNT);
    // Written after that sync had collected, within the same millisecond as its start.
    const s = syncer({
      send: async (cursor, changes) => {
        if (server.requests.length === 0)
          await store.xp.insert({ _id: "same-ms", amount: 1, at: iso(clock) });
        return server.send(cursor, changes);
      },
    });
    await s.syncNow();
    clock += 1000;
    await s.syncNow();
    expect(server.requests.map((r) => r.changes.map((c) => c.id))).toEqual([[], ["same-ms"]]);
  });

  it("joins the sync that runs instead of starting another", async () => {
    storage.set(ACCOUNT_KEY, ACCOUNT);
    await store.xp.insert({ _id: "x1", amount: 10, at: iso(clock) });
    const s = syncer();
    const first = s.syncNow();
    expect(s.syncNow()).toBe(first);
    await first;
    expect(server.requests).toHaveLength(1);
  });

  it.each([
    ["an answer without a cursor", { changes: [], more: false }],
    ["changes that are not a list", { cursor: 1, changes: {}, more: false }],
    ["a `more` that is not a boolean", { cursor: 1, changes: [], more: "yes" }],
    ["more forever on the same cursor", { cursor: 0, changes: [], more: true }],
  ])("fails on %s and keeps the state", async (_, answer) => {
    storage.set(ACCOUNT_KEY, ACCOUNT);
    await syncer({ send: () => Promise.resolve(answer as unknown as SyncAnswer) }).syncNow();
    expect(logs.map((l) => l.message)).toEqual([FAILED_LOG]);
    expect(storage.has(syncStateKey(ACCOUNT))).toBe(false);
  });
});

describe("applying remote changes", () => {
  beforeEach(() => storage.set(ACCOUNT_KEY, ACCOUNT));

  const older = "2026-02-01T00:00:00.000Z";
  const newer = "2026-04-01T00:00:00.000Z";

  it.each([
    ["fewer stars, newer", 1, newer, 2],
    ["more stars, older", 3, older, 3],
    ["the same stars, newer", 2, newer, 2],
    ["the same stars, older", 2, older, 2],
  ])("progress with %s against 2 local stars keeps %i", async (_, stars, at, kept) => {
    await store.plain.progress.upsert({ _id: "nl-1", stars: 2, best: 4, at: iso(T0) });
    server.seed([remote("progress", "nl-1", at, { stars, best: 5, at })]);
    await syncer().syncNow();
    const doc = await store.plain.progress.get("nl-1");
    expect(doc?.stars).toBe(kept);
    // The remote document wins whole or not at all.
    expect(doc?.best).toBe(stars > 2 || (stars === 2 && at === newer) ? 5 : 4);
  });

  it("counts missing stars as none", async () => {
    await store.plain.progress.upsert({ _id: "nl-1", at: iso(T0) });
    server.seed([remote("progress", "nl-1", older, { stars: 1, at: older })]);
    await syncer().syncNow();
    expect((await store.plain.progress.get("nl-1"))?.stars).toBe(1);
  });

  it("merges profiles: visited a,b with a newer a,c gives a,b,c, without telling the listeners", async () => {
    await store.plain.profile.upsert({
      _id: "me",
      visited: ["a", "b"],
      world: "a",
      night: "auto",
      updated_at: older,
    });
    server.seed([remote("profile", "me", newer, { visited: ["a", "c"], world: "c" })]);
    const s = syncer();
    const told: Change[] = [];
    s.onApplied((c) => told.push(c));
    await s.syncNow();
    expect(stripped(await store.plain.profile.get("me"))).toEqual({
      _id: "me",
      visited: ["a", "b", "c"],
      world: "c",
      night: "auto",
      updated_at: newer,
    });
    expect(told).toEqual([]);
  });

  it("merges an older remote profile under the local fields, still uniting the lists", async () => {
    await store.plain.profile.upsert({
      _id: "me",
      visited: ["a", "b"],
      world: "b",
      updated_at: newer,
    });
    server.seed([remote("profile", "me", older, { visited: ["c", "a"], world: "c", age: 30 })]);
    await syncer().syncNow();
    expect(stripped(await store.plain.profile.get("me"))).toEqual({
      _id: "me",
      visited: ["c", "a", "b"],
      world: "b",
      age: 30,
      updated_at: newer,
    });
  });

  it("leaves a profile untouched when the merge only reorders lists or changes owner fields", async () => {
    await store.plain.profile.upsert({
      _id: "me",
      visited: ["a", "b"],
      device_id: "here",
      updated_at: older,
    });
    const { _v } = (await store.plain.profile.get("me"))!;
    server.seed([remote("profile", "me", newer, { visited: ["b", "a"], device_id: "there" })]);
    await syncer().syncNow();
    expect((await store.plain.profile.get("me"))?._v).toBe(_v);
  });

  it("takes a later document, laid over the local one, and tells the listeners", async () => {
    await store.plain.state.upsert({
      _id: "spot",
      x: 1,
      y: 2,
      dir: "up",
      keep: true,
      updated_at: older,
    });
    server.seed([remote("state", "spot", newer, { x: 5, y: 6, dir: "down" })]);
    const s = syncer();
    const told: Change[] = [];
    s.onApplied((c) => told.push(c));
    await s.syncNow();
    expect(stripped(await store.plain.state.get("spot"))).toEqual({
      _id: "spot",
      x: 5,
      y: 6,
      dir: "down",
      keep: true,
      updated_at: newer,
    });
    expect(told.map((c) => [c.collection, c.id, c.doc.x])).toEqual([["state", "spot", 5]]);
  });

  it("goes on when a listener of applied changes fails", async () => {
    server.seed([remote("state", "a", newer, { n: 1 }), remote("state", "b", newer, { n: 2 })]);
    const s = syncer();
    const told: string[] = [];
    s.onApplied(() => {
      throw new Error("listener broke");
    });
    const stop = s.onApplied((c) => told.push(c.id));
    await s.syncNow();
    expect(told).toEqual(["a", "b"]);
    expect(readSyncState(kv(), ACCOUNT).cursor).toBe(2);
    expect(logs.map((l) => l.message)).toEqual([
      "sync: a listener of applied changes failed",
      "sync: a listener of applied changes failed",
    ]);
    // A listener that stopped hears nothing more.
    stop();
    server.seed([remote("state", "c", newer, { n: 3 })]);
    await s.syncNow();
    expect(told).toEqual(["a", "b"]);
  });

  it.each([
    ["an equal", older],
    ["an earlier", "2026-01-01T00:00:00.000Z"],
  ])("keeps the local document against %s time", async (_, at) => {
    await store.plain.state.upsert({ _id: "tips", on: true, at: older });
    const { _v } = (await store.plain.state.get("tips"))!;
    server.seed([remote("state", "tips", at, { on: false, at })]);
    const s = syncer();
    const told: Change[] = [];
    s.onApplied((c) => told.push(c));
    await s.syncNow();
    expect(await store.plain.state.get("tips")).toMatchObject({ on: true, _v });
    expect(told).toEqual([]);
  });

  it("skips changes of unknown collections and applies the rest of the batch, logging once", async () => {
    const answer: SyncAnswer = {
      cursor: 3,
      more: false,
      changes: [
        remote("state", "a", newer, { n: 1 }),
        remote("secrets", "x", newer, { n: 2 }),
        remote("friends", "y", newer, { n: 3 }),
        { collection: "state", id: "", updated_at: newer, doc: {} },
        remote("state", "b", newer, { n: 4 }),
      ],
    };
    await syncer({ send: () => Promise.resolve(structuredClone(answer)) }).syncNow();
    expect((await store.plain.state.get("a"))?.n).toBe(1);
    expect((await store.plain.state.get("b"))?.n).toBe(4);
    expect(logs).toHaveLength(1);
    expect(logs[0]!.message).toMatch(/^sync: remote changes left out: /);
    expect(logs[0]!.message).toContain('1 × collection "secrets"');
    expect(logs[0]!.message).toContain("1 × no id");
    expect(readSyncState(kv(), ACCOUNT).cursor).toBe(3);
  });

  it("skips a document the store can not hold instead of stopping every later sync", async () => {
    server.seed([
      remote("state", "bad", newer, { $where: 1 }),
      remote("state", "good", newer, { n: 1 }),
    ]);
    await syncer().syncNow();
    expect(await store.plain.state.get("bad")).toBeNull();
    expect((await store.plain.state.get("good"))?.n).toBe(1);
    expect(logs.map((l) => l.message)).toEqual([
      expect.stringMatching(/refused by the store in state/),
    ]);
  });

  it("keeps what was applied before a failure and resumes from the old cursor", async () => {
    server.seed([remote("state", "a", newer, { n: 1 })]);
    const s = syncer({
      send: async (cursor, changes) => {
        const answer = await server.send(cursor, changes);
        return { ...answer, changes: [...answer.changes], more: true, cursor: "broken" };
      },
    });
    // The second page is asked with a cursor the server refuses.
    await s.syncNow();
    expect((await store.plain.state.get("a"))?.n).toBe(1);
    expect(logs.map((l) => l.message)).toEqual([FAILED_LOG]);
    expect(storage.has(syncStateKey(ACCOUNT))).toBe(false);
  });
});

describe("the sync state", () => {
  it.each([
    ["nothing stored", undefined, { cursor: 0, pushedAt: "" }],
    ["text that is not JSON", "{cursor:", { cursor: 0, pushedAt: "" }],
    ["a list", "[1,2]", { cursor: 0, pushedAt: "" }],
    ["missing fields", '{"cursor":"abc"}', { cursor: "abc", pushedAt: "" }],
    [
      "a pushedAt that is not text",
      '{"cursor":{"s":3},"pushedAt":5}',
      { cursor: { s: 3 }, pushedAt: "" },
    ],
  ])("reads %s", (_, text, expected) => {
    const map = new Map<string, string>();
    if (text !== undefined) map.set("tovalune.sync.u1", text);
    expect(readSyncState({ getItem: (k) => map.get(k) ?? null, setItem: () => {} }, "u1")).toEqual(
      expected,
    );
  });

  it("belongs to the account: another account starts from the defaults", async () => {
    writeSyncState(kv(), "someone-else", { cursor: 99, pushedAt: iso(T0 + 10_000) });
    storage.set(ACCOUNT_KEY, ACCOUNT);
    await store.xp.insert({ _id: "x1", amount: 10, at: iso(T0) });
    await syncer().syncNow();
    expect(server.requests[0]).toMatchObject({ cursor: 0, changes: [{ id: "x1" }] });
    expect(readSyncState(kv(), "someone-else").cursor).toBe(99);
  });
});

/** A page whose visibility the test flips. */
function fakeVisibility() {
  let visible = true;
  const listeners = new Set<() => void>();
  const page: PageVisibility & { set(v: boolean): void; count(): number } = {
    visible: () => visible,
    listen: (fn) => {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    set(v) {
      visible = v;
      for (const fn of listeners) fn();
    },
    count: () => listeners.size,
  };
  return page;
}

describe("the schedule", () => {
  beforeEach(() => {
    storage.set(ACCOUNT_KEY, ACCOUNT);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  });

  it("runs a requested sync 3 s after the last request", async () => {
    const s = syncer();
    s.requestSync();
    await vi.advanceTimersByTimeAsync(2000);
    s.requestSync();
    await vi.advanceTimersByTimeAsync(2999);
    expect(server.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(server.requests).toHaveLength(1);
  });

  it("lets the first sync hold the start for at most 1.5 s", async () => {
    let release: (() => void) | undefined;
    const s = syncer({
      send: (cursor, changes) =>
        new Promise<SyncAnswer>((resolve) => {
          release = () => void server.send(cursor, changes).then(resolve);
        }),
    });
    let done = false;
    void s.firstSync().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(1499);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    // The sync goes on behind the screens and completes.
    vi.useRealTimers();
    await vi.waitFor(() => expect(release).toBeDefined());
    release?.();
    await s.syncNow();
    expect(readSyncState(kv(), ACCOUNT).cursor).toBe(0);
    expect(storage.has(syncStateKey(ACCOUNT))).toBe(true);
  });

  it("ends the first sync's wait as soon as the sync is done", async () => {
    const s = syncer();
    let done = false;
    void s.firstSync().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("syncs at once, every 60 s and with the page's visibility, until stopped", async () => {
    const page = fakeVisibility();
    const s = syncer({ visibility: page });
    s.startPeriodic();
    await vi.advanceTimersByTimeAsync(0);
    expect(server.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(server.requests).toHaveLength(2);

    page.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(server.requests).toHaveLength(3);
    page.set(false);
    await vi.advanceTimersByTimeAsync(99);
    expect(server.requests).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(server.requests).toHaveLength(4);

    s.requestSync();
    page.set(false);
    s.stopPeriodic();
    expect(page.count()).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(180_000);
    expect(server.requests).toHaveLength(4);

    // Starting again syncs at once.
    s.startPeriodic();
    await vi.advanceTimersByTimeAsync(0);
    expect(server.requests).toHaveLength(5);
    s.stopPeriodic();
  });
});
