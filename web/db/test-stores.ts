// Test support: both stores over fresh storage, a database per test over them, a store wrapper
// that counts the records read, and the matcher of the engine's errors.

import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, expect } from "vitest";
import { betterSqliteConnect } from "./better-sqlite-driver";
import { IndexedDbStore } from "./indexeddb-store";
import { Ndb } from "./ndb";
import { SqliteStore } from "./sqlite-store";
import type { Store, TxView } from "./store";

export interface TestBackend {
  name: string;
  /** Fresh storage; gives the maker of stores over it and the clean-up. */
  fresh: () => TestStorage;
}

export interface TestStorage {
  make: () => Store;
  cleanup: () => void;
}

export const TEST_BACKENDS: TestBackend[] = [
  {
    name: "SqliteStore",
    fresh: () => {
      const dir = mkdtempSync(join(tmpdir(), "ndb-engine-"));
      return {
        make: () => new SqliteStore(betterSqliteConnect((n) => join(dir, `ndb-${n}.db`))),
        cleanup: () => rmSync(dir, { recursive: true, force: true }),
      };
    },
  },
  {
    name: "IndexedDbStore",
    fresh: () => {
      const factory = new IDBFactory();
      return { make: () => new IndexedDbStore({ indexedDB: factory }), cleanup: () => undefined };
    },
  },
];

/**
 * Wraps a store so that every record a transaction reads (by `get` or `all`) is counted, and so
 * is every index entry it adds.
 */
export function countingStore(inner: Store): Store & { reads: number; adds: number } {
  const counting = {
    reads: 0,
    adds: 0,
    open: (name: string) => inner.open(name),
    close: () => inner.close(),
    destroy: () => inner.destroy(),
    tx: <T>(write: boolean, fn: (view: TxView) => Promise<T>) =>
      inner.tx(write, (view) => fn(countReads(view, counting))),
  };
  return counting;
}

function countReads(view: TxView, counter: { reads: number; adds: number }): TxView {
  const get: TxView["get"] = async (c, id) => {
    const r = await view.get(c, id);
    if (r) counter.reads++;
    return r;
  };
  const getMany: TxView["getMany"] = async (c, ids) => {
    const rs = await view.getMany(c, ids);
    counter.reads += rs.length;
    return rs;
  };
  const ixRecords: TxView["ixRecords"] = async (c, f, lo, hi) => {
    const rs = await view.ixRecords(c, f, lo, hi);
    counter.reads += rs.length;
    return rs;
  };
  const scan: TxView["scan"] = async (c, hints) => {
    const rs = await view.scan(c, hints);
    counter.reads += rs.length;
    return rs;
  };
  const all: TxView["all"] = async (c) => {
    const rs = await view.all(c);
    counter.reads += rs.length;
    return rs;
  };
  const ixAdd: TxView["ixAdd"] = (c, f, k, id) => {
    counter.adds++;
    return view.ixAdd(c, f, k, id);
  };
  return new Proxy(view, {
    get(target, prop) {
      if (prop === "get") return get;
      if (prop === "getMany") return getMany;
      if (prop === "ixRecords") return ixRecords;
      if (prop === "all") return all;
      if (prop === "scan") return scan;
      if (prop === "ixAdd") return ixAdd;
      const v: unknown = Reflect.get(target, prop);
      return typeof v === "function" ? v.bind(target) : v;
    },
  });
}

/** A database with a fixed, settable clock over the given store. */
export function testDb(store: Store, startMs = Date.UTC(2024, 4, 15, 12, 0, 0)) {
  const clock = { ms: startMs };
  let n = 0;
  const db = new Ndb("t", {
    store,
    now: () => clock.ms,
    id: () => `id${String(++n).padStart(4, "0")}`,
    broadcast: false,
  });
  return { db, clock };
}

/** What `eachTestDb` hands to its suite before each test. */
export type TestDb = ReturnType<typeof testDb> & { env: TestStorage };

/**
 * Gives each test of the suite a `testDb` over fresh storage of the backend (through `use`), and
 * closes it and clears the storage after the test.
 */
export function eachTestDb(backend: TestBackend, use: (made: TestDb) => void): void {
  let made: TestDb | undefined;
  let prototypeBefore: PropertyDescriptorMap | undefined;
  beforeEach(() => {
    prototypeBefore = Object.getOwnPropertyDescriptors(Object.prototype);
    const env = backend.fresh();
    made = { ...testDb(env.make()), env };
    use(made);
  });
  afterEach(async () => {
    await made?.db.close();
    made?.env.cleanup();
    // No write or pipeline of a test may reach the prototype every object shares.
    const after = Object.getOwnPropertyDescriptors(Object.prototype);
    Object.defineProperties(Object.prototype, prototypeBefore!);
    for (const name of Reflect.ownKeys(after)) {
      if (!(name in prototypeBefore!))
        delete (Object.prototype as Record<PropertyKey, unknown>)[name];
    }
    expect(after).toEqual(prototypeBefore);
  });
}

/** Matches an NdbError by its code and text. */
export const ndbError = (code: string, text: string) =>
  expect.objectContaining({ name: "NdbError", code, message: `${code}: ${text}` });
