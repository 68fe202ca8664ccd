// One suite for both stores: SqliteStore over real SQLite files, IndexedDbStore over fake-indexeddb.

import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { betterSqliteConnect } from "./better-sqlite-driver";
import { IndexedDbStore } from "./indexeddb-store";
import { SqliteStore } from "./sqlite-store";
import type { Store, StoredRecord } from "./store";

interface Backend {
  name: string;
  closedText: string;
  /** A fresh, unopened store over the same storage each time within one test. */
  make: () => Store;
  setup: () => void;
  teardown: () => void;
}

let dir = "";
let factory = new IDBFactory();

const backends: Backend[] = [
  {
    name: "SqliteStore",
    closedText: "ndb offline: the SQLite store is closed",
    make: () => new SqliteStore(betterSqliteConnect((n) => join(dir, `ndb-${n}.db`))),
    setup: () => {
      dir = mkdtempSync(join(tmpdir(), "ndb-store-"));
    },
    teardown: () => rmSync(dir, { recursive: true, force: true }),
  },
  {
    name: "IndexedDbStore",
    closedText: "ndb offline: the IndexedDB store is closed",
    make: () => new IndexedDbStore({ indexedDB: factory }),
    setup: () => {
      factory = new IDBFactory();
    },
    teardown: () => undefined,
  },
];

const rec = (id: string, seq: number, doc: Record<string, unknown> = {}): StoredRecord => ({
  id,
  seq,
  v: 1,
  doc: { _id: id, ...doc },
});

describe.each(backends)("$name", (backend) => {
  let store: Store;

  beforeEach(async () => {
    backend.setup();
    store = backend.make();
    await store.open("test");
  });
  afterEach(async () => {
    await store.close();
    backend.teardown();
  });

  it("puts, replaces, gets, lists, deletes and clears records per collection", async () => {
    await store.tx(true, async (t) => {
      await t.put("a", rec("1", 1, { n: 1, nested: { list: [1, "x", null] } }));
      await t.put("a", rec("2", 2));
      await t.put("ab", rec("1", 1, { other: true }));
      await t.put("a", { ...rec("2", 2, { n: 2 }), v: 2 });
    });
    const seen = await store.tx(false, async (t) => ({
      one: await t.get("a", "1"),
      none: await t.get("a", "3"),
      all: (await t.all("a")).sort((x, y) => x.seq - y.seq),
      other: await t.all("ab"),
    }));
    expect(seen.one).toEqual(rec("1", 1, { n: 1, nested: { list: [1, "x", null] } }));
    expect(seen.none).toBeUndefined();
    expect(seen.all).toEqual([seen.one, { ...rec("2", 2, { n: 2 }), v: 2 }]);
    expect(seen.other).toEqual([rec("1", 1, { other: true })]);

    await store.tx(true, async (t) => {
      await t.delete("a", "1");
      await t.clear("ab");
    });
    const after = await store.tx(false, async (t) => [await t.all("a"), await t.all("ab")]);
    expect(after[0]!.map((r) => r.id)).toEqual(["2"]);
    expect(after[1]).toEqual([]);
  });

  it("keeps index entries once and gives the ids of a half-open key range", async () => {
    await store.tx(true, async (t) => {
      for (const [k, id] of [
        ["3a", "x"],
        ["3b", "y"],
        ["3b", "y"],
        ["3b", "z"],
        ["3c", "w"],
      ] as const) {
        await t.ixAdd("c", "f", k, id);
      }
      await t.ixAdd("c", "g", "3b", "other-spec");
      await t.ixAdd("d", "f", "3b", "other-coll");
    });
    const range = (lo: string, hi: string) =>
      store.tx(false, async (t) => (await t.ixRange("c", "f", lo, hi)).sort());
    expect(await range("3b", "3c")).toEqual(["y", "z"]);
    expect(await range("3a", "3c")).toEqual(["x", "y", "z"]);
    expect(await range("3b", "3b\u0000")).toEqual(["y", "z"]);
    expect(await range("3c", "3b")).toEqual([]);

    await store.tx(true, (t) => t.ixRemove("c", "f", "3b", "y"));
    expect(await range("3", "4")).toEqual(["w", "x", "z"]);
    await store.tx(true, (t) => t.ixClear("c", "f"));
    expect(await range("3", "4")).toEqual([]);
    const left = await store.tx(false, async (t) => [
      await t.ixRange("c", "g", "3", "4"),
      await t.ixRange("d", "f", "3", "4"),
    ]);
    expect(left).toEqual([["other-spec"], ["other-coll"]]);
    await store.tx(true, (t) => t.ixClear("c"));
    expect(await store.tx(false, (t) => t.ixRange("c", "g", "3", "4"))).toEqual([]);
    expect(await store.tx(false, (t) => t.ixRange("d", "f", "3", "4"))).toEqual(["other-coll"]);
  });

  it("gives the stored records among many ids, each once, and skips the missing", async () => {
    await store.tx(true, async (t) => {
      for (const id of ["1", "2", "3", "nul\u0000id"]) await t.put("m", rec(id, Number(id) || 9));
      await t.put("other", rec("1", 1, { other: true }));
    });
    const byId = (rs: StoredRecord[]) => rs.map((r) => r.id).sort();
    const cases: [string[], string[]][] = [
      [
        ["3", "1", "missing", "1"],
        ["1", "3"],
      ],
      [["2"], ["2"]],
      [[], []],
      [
        ["nul\u0000id", "2", "x\u0000"],
        ["2", "nul\u0000id"],
      ],
    ];
    for (const [ids, want] of cases) {
      expect(byId(await store.tx(false, (t) => t.getMany("m", ids)))).toEqual(want);
    }
    const [one] = await store.tx(false, (t) => t.getMany("other", ["1", "2"]));
    expect(one).toEqual(rec("1", 1, { other: true }));
  });

  it("reads a transaction's own writes before it commits", async () => {
    await store.tx(true, async (t) => {
      await t.put("a", rec("old", 1));
      await t.put("a", rec("gone", 2));
      await t.ixAdd("a", "f", "1", "old");
    });
    const seen = await store.tx(true, async (t) => {
      await t.put("a", { ...rec("old", 1, { n: 2 }), v: 2 });
      await t.put("a", rec("new", 3));
      await t.delete("a", "gone");
      await t.ixRemove("a", "f", "1", "old");
      await t.ixAdd("a", "f", "2", "old");
      await t.ixAdd("a", "f", "3", "new");
      await t.setMeta("seq:a", 3);
      const mid = {
        old: await t.get("a", "old"),
        gone: await t.get("a", "gone"),
        many: (await t.getMany("a", ["new", "gone", "old"])).map((r) => r.id).sort(),
        ix: (await t.ixRange("a", "f", "0", "9")).sort(),
        records: (await t.ixRecords("a", "f", "0", "9")).map((r) => r.doc),
        seq: await t.getMeta("seq:a"),
      };
      await t.ixAdd("a", "f", "2", "new\u0000");
      await t.clear("a");
      return { ...mid, cleared: await t.get("a", "new"), all: await t.all("a") };
    });
    expect(seen).toEqual({
      old: { ...rec("old", 1, { n: 2 }), v: 2 },
      gone: undefined,
      many: ["new", "old"],
      ix: ["new", "old"],
      records: expect.arrayContaining([{ _id: "old", n: 2 }, { _id: "new" }]),
      seq: 3,
      cleared: undefined,
      all: [],
    });
    // What a transaction read of its own writes is what was committed.
    await store.tx(true, (t) => t.put("a", rec("after", 4, { list: [1, "é", null] })));
    const stored = await store.tx(false, async (t) => ({
      all: await t.all("a"),
      ix: (await t.ixRange("a", "f", "0", "9")).sort(),
    }));
    expect(stored).toEqual({
      all: [rec("after", 4, { list: [1, "é", null] })],
      ix: ["new", "new\u0000", "old"],
    });
  });

  it("gives the records of an index range, each once, and counts its distinct ids", async () => {
    await store.tx(true, async (t) => {
      await t.put("r", rec("x", 1, { n: 1 }));
      await t.put("r", rec("y", 2, { n: 2 }));
      await t.put("other", rec("x", 1, { other: true }));
      for (const [k, id] of [
        ["3a", "x"],
        ["3b", "x"],
        ["3b", "y"],
        ["3c", "gone"],
        ["3d", "y"],
      ] as const)
        await t.ixAdd("r", "f", k, id);
      await t.ixAdd("r", "g", "3a", "y");
    });
    const seen = (lo: string, hi: string) =>
      store.tx(false, async (t) => ({
        ids: (await t.ixRecords("r", "f", lo, hi)).map((r) => r.id).sort(),
        count: await t.ixCount("r", "f", lo, hi),
      }));
    expect(await seen("3a", "3c")).toEqual({ ids: ["x", "y"], count: 2 });
    expect(await seen("3a", "3b")).toEqual({ ids: ["x"], count: 1 });
    expect(await seen("3c", "3d")).toEqual({ ids: [], count: 1 });
    expect(await seen("3d", "3a")).toEqual({ ids: [], count: 0 });
    const [x] = await store.tx(false, (t) => t.ixRecords("r", "f", "3a", "3b"));
    expect(x).toEqual(rec("x", 1, { n: 1 }));
  });

  it("reads back metadata values, telling an absent key from a cleared one", async () => {
    await store.tx(true, async (t) => {
      await t.setMeta("seq:a", 41);
      await t.setMeta("ix:a", { fields: ["due", "deck,due"], time: "at", expires: "" });
      await t.setMeta("gone", null);
    });
    const got = await store.tx(false, async (t) => [
      await t.getMeta("seq:a"),
      await t.getMeta("ix:a"),
      await t.getMeta("gone"),
      await t.getMeta("never"),
    ]);
    expect(got).toEqual([
      41,
      { fields: ["due", "deck,due"], time: "at", expires: "" },
      null,
      undefined,
    ]);
  });

  it("stores blobs as bytes and gives fresh copies", async () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, i) => i);
    await store.tx(true, async (t) => {
      await t.putBlob("sha256:all", "application/octet-stream", bytes);
      await t.putBlob("sha256:empty", "text/plain", new Uint8Array(0));
    });
    bytes[0] = 99;
    const first = await store.tx(false, (t) => t.getBlob("sha256:all"));
    expect(first?.type).toBe("application/octet-stream");
    expect(first?.data).toBeInstanceOf(Uint8Array);
    expect(Array.from(first!.data)).toEqual(Array.from({ length: 256 }, (_, i) => i));
    first!.data[1] = 77;
    const again = await store.tx(false, (t) => t.getBlob("sha256:all"));
    expect(again!.data[1]).toBe(1);
    const empty = await store.tx(false, (t) => t.getBlob("sha256:empty"));
    expect(empty).toEqual({ type: "text/plain", data: new Uint8Array(0) });

    const deleted = await store.tx(true, async (t) => [
      await t.deleteBlob("sha256:all"),
      await t.deleteBlob("sha256:all"),
      await t.getBlob("sha256:all"),
    ]);
    expect(deleted).toEqual([true, false, undefined]);
  });

  it("rolls a failed transaction back whole and gives its own failure", async () => {
    await store.tx(true, (t) => t.put("a", rec("kept", 1)));
    const boom = new Error("boom");
    await expect(
      store.tx(true, async (t) => {
        await t.put("a", rec("lost", 2));
        await t.delete("a", "kept");
        await t.ixAdd("a", "f", "3x", "lost");
        await t.setMeta("seq:a", 2);
        throw boom;
      }),
    ).rejects.toBe(boom);
    const state = await store.tx(false, async (t) => ({
      ids: (await t.all("a")).map((r) => r.id),
      ix: await t.ixRange("a", "f", "0", "9"),
      seq: await t.getMeta("seq:a"),
    }));
    expect(state).toEqual({ ids: ["kept"], ix: [], seq: undefined });
  });

  it("runs transactions one after another, and a failure does not stop the queue", async () => {
    const log: string[] = [];
    const slow = (name: string, fail = false) =>
      store.tx(true, async (t) => {
        log.push(`${name} start`);
        await t.put("q", rec(name, 1));
        await t.get("q", name);
        log.push(`${name} end`);
        if (fail) throw new Error(name);
        return name;
      });
    const results = await Promise.allSettled([slow("one"), slow("two", true), slow("three")]);
    expect(results.map((r) => r.status)).toEqual(["fulfilled", "rejected", "fulfilled"]);
    expect(log).toEqual([
      "one start",
      "one end",
      "two start",
      "two end",
      "three start",
      "three end",
    ]);
    const ids = await store.tx(false, async (t) => (await t.all("q")).map((r) => r.id).sort());
    expect(ids).toEqual(["one", "three"]);
  });

  it("refuses work once closed, keeps the data for the next opening, and destroy empties it", async () => {
    await store.tx(true, async (t) => {
      await t.put("a", rec("1", 1));
      await t.ixAdd("a", "f", "3x", "1");
      await t.setMeta("seq:a", 1);
      await t.putBlob("sha256:b", "t", new Uint8Array([1]));
    });
    await store.close();
    await expect(store.tx(false, (t) => t.get("a", "1"))).rejects.toThrow(backend.closedText);

    const reopened = backend.make();
    await reopened.open("test");
    expect(await reopened.tx(false, (t) => t.get("a", "1"))).toEqual(rec("1", 1));
    await reopened.destroy();
    await expect(reopened.tx(false, (t) => t.get("a", "1"))).rejects.toThrow(backend.closedText);

    const fresh = backend.make();
    await fresh.open("test");
    const left = await fresh.tx(false, async (t) => [
      await t.all("a"),
      await t.ixRange("a", "f", "0", "9"),
      await t.getMeta("seq:a"),
      await t.getBlob("sha256:b"),
    ]);
    expect(left).toEqual([[], [], undefined, undefined]);
    await fresh.close();
  });
});
