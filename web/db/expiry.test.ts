import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NdbChange } from "./collection";
import { parseDuration } from "./duration";
import { expiredTest } from "./expiry";
import { Ndb } from "./ndb";
import { TEST_BACKENDS, eachTestDb, ndbError as err } from "./test-stores";

const HOUR = 3_600_000;

describe("durations", () => {
  it.each<[unknown, number]>([
    [90, 90_000],
    [0.5, 500],
    ["1h30m", 90 * 60_000],
    ["  2d ", 2 * 86_400_000],
    ["1w", 604_800_000],
    ["1.5s", 1500],
    ["250ms", 250],
    ["1m1s", 61_000],
    ["1000000ns", 1],
    ["1000us", 1],
    ["1000\u00b5s", 1],
  ])("%j is %d ms", (given, ms) => {
    expect(parseDuration(given)).toBe(ms);
  });

  it.each<[unknown, string]>([
    [0, "duration must be positive: 0"],
    [-5, "duration must be positive: -5"],
    [NaN, "duration must be positive: NaN"],
    ["0d", "duration must be positive: 0d"],
    ["0s", "duration must be positive: 0s"],
    ["0h0m", "duration must be positive: 0h0m"],
    ["1d12h", "bad duration: 1d12h"],
    ["1.5d", "bad duration: 1.5d"],
    ["10", "bad duration: 10"],
    ["1h 30m", "bad duration: 1h 30m"],
    ["", "bad duration: "],
    ["1y", "bad duration: 1y"],
    ["-1s", "bad duration: -1s"],
  ])("%j is refused", (given, text) => {
    expect(() => parseDuration(given)).toThrow(err("invalid_duration", text));
  });
});

describe("expiry rules", () => {
  const now = Date.UTC(2024, 4, 15, 12, 0, 0);
  const cutOff = "2024-05-15T11:00:00Z";

  it.each<[string, unknown, boolean]>([
    ["a time before the cut-off", "2024-05-15T10:59:59.999Z", true],
    ["a time exactly at the cut-off", cutOff, true],
    ["the cut-off written in another zone", "2024-05-15T08:00:00-03:00", true],
    ["a time a nanosecond after", "2024-05-15T11:00:00.000000001Z", false],
    ["epoch seconds at the cut-off", (now - HOUR) / 1000, true],
    ["epoch seconds one after", (now - HOUR) / 1000 + 1, false],
    ["a plain string", "yesterday", false],
    ["null", null, false],
    ["an object", { at: cutOff }, false],
  ])("ttl: %s", (_name, at, expired) => {
    const test = expiredTest({ time: "at", ttl: "1h" }, now)!;
    expect(test({ at })).toBe(expired);
    expect(test({})).toBe(false);
  });

  it("applies ttl, retention and the expires field each on its own", () => {
    const both = expiredTest({ time: "at", ttl: 7200, retention: "1h", expiresField: "e" }, now)!;
    expect(both({ at: "2024-05-15T10:30:00Z" })).toBe(true); // retention alone
    expect(both({ at: "2024-05-15T11:30:00Z", e: "2024-05-15T12:00:00Z" })).toBe(true);
    expect(both({ at: "2024-05-15T11:30:00Z", e: "2024-05-15T12:00:01Z" })).toBe(false);
    expect(expiredTest({ ttl: "1h" }, now)).toBeNull();
    expect(expiredTest({ time: "at" }, now)).toBeNull();
  });
});

describe.each(TEST_BACKENDS)("expiry on $name", (backend) => {
  let db: Ndb;
  let clock: { ms: number };
  let events: NdbChange[];

  eachTestDb(backend, (made) => ({ db, clock } = made));
  beforeEach(() => {
    events = [];
    db.onChanges((e) => events.push(...e));
  });

  it("hides documents past their ttl at once and the sweep removes them with delete events", async () => {
    const c = db.collection("log", { time: "at", ttl: "1h", indexes: ["k"] });
    const start = clock.ms;
    await c.insert([
      { _id: "old", at: new Date(start).toISOString(), k: 1 },
      { _id: "secs", at: start / 1000, k: 1 },
      { _id: "new", at: new Date(start + 90 * 60_000).toISOString(), k: 1 },
    ]);
    expect(await c.count()).toBe(3);
    clock.ms = start + 2 * HOUR;
    expect((await c.search()).rows.map((d) => d._id)).toEqual(["new"]);
    expect(await c.count({ k: 1 })).toBe(1);
    expect(await c.get("old")).toBeNull();
    expect(await c.get("secs")).toBeNull();
    expect(await c.deleteBy({ k: 1 }, { many: true })).toEqual({ deleted: 1 });

    await c.insert({ _id: "new2", at: new Date(start + 90 * 60_000).toISOString(), k: 2 });
    events = [];
    expect(await c.sweep()).toBe(2);
    expect(events.map((e) => [e.op, e._id])).toEqual([
      ["delete", "old"],
      ["delete", "secs"],
    ]);
    expect(await db.tx(false, (v) => v.all("log"))).toHaveLength(1);
    expect(await db.tx(false, (v) => v.ixRange("log", "k", "", "\uffff"))).toEqual(["new2"]);
    expect(await c.sweep()).toBe(0);
  });

  it("stamps expireIn into the expires field and counts a new expiry as an update", async () => {
    const c = db.collection("tmp", { expiresField: "until" });
    await c.insert({ _id: "a" }, { expireIn: "10m" });
    expect(await c.get("a")).toEqual({ _v: 1, _id: "a", until: "2024-05-15T12:10:00Z" });
    expect(await c.update("a", { $set: {} }, { expireIn: "10m" })).toMatchObject({ modified: 0 });
    clock.ms += 1500;
    expect(await c.update("a", { $set: {} }, { expireIn: 600 })).toMatchObject({
      modified: 1,
      doc: { _v: 2, until: "2024-05-15T12:10:01.5Z" },
    });
    await expect(c.upsert({ _id: "b" }, { expireIn: "1d12h" })).rejects.toThrow(
      err("invalid_duration", "bad duration: 1d12h"),
    );
    clock.ms += 10 * 60_000;
    expect(await c.get("a")).toBeNull();
    expect(await c.sweep()).toBe(1);
  });

  it("refuses a bad expireIn of an update even when it selects nothing", async () => {
    const plain = db.collection("plain");
    const tmp = db.collection("tmp", { expiresField: "until" });
    const noTtl = err("ttl_not_enabled", "expireIn needs expiresField in the definition of plain");
    const set = { $set: { a: 1 } };
    await expect(plain.update("missing", set, { expireIn: "10m" })).rejects.toThrow(noTtl);
    await expect(plain.updateBy({ _id: "missing" }, set, { expireIn: "10m" })).rejects.toThrow(
      noTtl,
    );
    await expect(tmp.update("missing", set, { expireIn: "soon" })).rejects.toThrow(
      err("invalid_duration", "bad duration: soon"),
    );
    await expect(tmp.updateBy({ a: 2 }, set, { expireIn: 0 })).rejects.toThrow(
      err("invalid_duration", "duration must be positive: 0"),
    );
  });

  it("reports a bad ttl from reads and sweeps", async () => {
    const c = db.collection("bad", { time: "at", ttl: "soon" });
    await expect(c.search()).rejects.toThrow(err("invalid_duration", "bad duration: soon"));
    await expect(c.sweep()).rejects.toThrow(err("invalid_duration", "bad duration: soon"));
  });
});

describe.each(TEST_BACKENDS)("the sweep timer on $name", (backend) => {
  let env: ReturnType<(typeof TEST_BACKENDS)[number]["fresh"]>;

  beforeEach(() => {
    env = backend.fresh();
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(() => {
    vi.useRealTimers();
    env.cleanup();
  });

  it("runs one timer for every expiring collection, sweeps each on its tick and stops on close", async () => {
    let now = Date.UTC(2024, 0, 1);
    const db = new Ndb("t", {
      store: env.make(),
      now: () => now,
      sweepEvery: 1000,
      broadcast: false,
    });
    const deleted: string[] = [];
    db.onChanges((e) => deleted.push(...e.filter((x) => x.op === "delete").map((x) => x._id!)));
    const a = db.collection("a", { expiresField: "until" });
    const b = db.collection("b", { time: "at", retention: "1m" });
    const plain = db.collection("p");
    await plain.insert({ _id: "p" });
    expect(vi.getTimerCount()).toBe(0);
    await a.insert({ _id: "a1" }, { expireIn: "30s" });
    await b.insert({ _id: "b1", at: new Date(now).toISOString() });
    expect(vi.getTimerCount()).toBe(1);

    now += 2 * 60_000;
    vi.advanceTimersByTime(999);
    await db.tx(false, async () => undefined);
    expect(deleted).toEqual([]);
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(deleted).toEqual(["a1", "b1"]));

    await db.close();
    expect(vi.getTimerCount()).toBe(0);
    expect(await plain.count()).toBe(1);
    expect(vi.getTimerCount()).toBe(1);
    await db.close();
  });
});
