import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { betterSqliteConnect } from "./better-sqlite-driver";
import type { NdbChange } from "./collection";
import { NdbError } from "./errors";
import { indexKey } from "./keys";
import { Ndb } from "./ndb";
import { SqliteStore } from "./sqlite-store";
import type { Store } from "./store";

let dir = "";
let file = "";
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "ndb-object-"));
  file = join(dir, "ndb-t.db");
});
afterEach(() => rmSync(dir, { recursive: true, force: true }));

const sqlite = () => new SqliteStore(betterSqliteConnect(() => file));
const makeDb = (store: Store = sqlite()) => new Ndb("t", { store, now: () => 1_700_000_000_000 });

describe("NdbError", () => {
  it('has name "NdbError", its code, and "code: text" as message', () => {
    const err = new NdbError("invalid_name", 'bad collection name ""');
    expect(err).toBeInstanceOf(Error);
    expect(err.name).toBe("NdbError");
    expect(err.code).toBe("invalid_name");
    expect(err.message).toBe('invalid_name: bad collection name ""');
  });
});

describe("Ndb", () => {
  it("refuses to be made without a name", () => {
    expect(() => new Ndb("", { store: sqlite() })).toThrow(
      "ndb offline: the database needs a name",
    );
  });

  it("asks for a store when the platform has no IndexedDB", () => {
    vi.stubGlobal("indexedDB", undefined);
    try {
      expect(() => new Ndb("t")).toThrow(
        expect.objectContaining({ name: "NdbError", code: "no_store" }),
      );
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each(["", "a\u0000b", "a\u0001"])("refuses the collection name %j", (name) => {
    const db = makeDb();
    expect(() => db.collection(name)).toThrow(
      expect.objectContaining({
        code: "invalid_name",
        message: `invalid_name: bad collection name "${name}"`,
      }),
    );
  });

  it("stores a document without `_v` and reads it with `_v` first", async () => {
    const db = makeDb();
    const cards = db.collection("cards");
    expect(await cards.insert({ _id: "c1", _v: 99, due: 3, gone: undefined })).toEqual({
      _id: "c1",
      _v: 1,
    });
    const got = await cards.get("c1");
    expect(got).toEqual({ _v: 1, _id: "c1", due: 3 });
    expect(Object.keys(got!)[0]).toBe("_v");
    await db.close();
    const raw = new Database(file, { readonly: true });
    expect(raw.prepare("SELECT seq, v, doc FROM ndb_docs").get()).toEqual({
      seq: 1,
      v: 1,
      doc: '{"_id":"c1","due":3}',
    });
    raw.close();
  });

  it("keeps the insertion number and counts the version up through upserts, with index entries", async () => {
    const db = makeDb();
    const cards = db.collection("cards", { indexes: ["due"] });
    await cards.insert([{ _id: "a", due: 1 }, { _id: "b" }]);
    expect(await cards.upsert({ _id: "a", due: 2, extra: "x" })).toEqual({ _id: "a", _v: 2 });
    await cards.upsert({ _id: "c", due: 2 });
    expect(await cards.get("a")).toEqual({ _v: 2, _id: "a", due: 2, extra: "x" });
    const state = await db.tx(false, async (t) => ({
      seqs: (await t.all("cards")).map((r) => [r.id, r.seq]).sort(),
      counter: await t.getMeta("seq:cards"),
      atTwo: (await t.ixRange("cards", "due", indexKey(2)!, `${indexKey(2)}\u0000`)).sort(),
      atOne: await t.ixRange("cards", "due", indexKey(1)!, `${indexKey(1)}\u0000`),
    }));
    expect(state).toEqual({
      seqs: [
        ["a", 1],
        ["b", 2],
        ["c", 3],
      ],
      counter: 3,
      atTwo: ["a", "c"],
      atOne: [],
    });
  });

  it.each([
    ["a non-object", 5, "invalid_doc"],
    ["an empty _id", { _id: "" }, "invalid_id"],
    ["a number _id", { _id: 7 }, "invalid_id"],
    ["a $ field", { a: { $b: 1 } }, "invalid_field"],
    ["a binary field", { a: new Uint8Array(2) }, "invalid_doc"],
  ])("refuses %s and stores nothing of the list", async (_, bad, code) => {
    const db = makeDb();
    const c = db.collection("c");
    await expect(c.insert([{ _id: "ok" }, bad as Record<string, unknown>])).rejects.toMatchObject({
      code,
    });
    expect(await c.get("ok")).toBeNull();
  });

  it("fails an insert of an existing _id whole, and allows $blob", async () => {
    const db = makeDb();
    const c = db.collection("c");
    await c.insert({ _id: "x", $blob: "sha256:00" });
    await expect(c.insert([{ _id: "y" }, { _id: "x" }])).rejects.toThrow(
      'duplicate_id: _id "x" exists',
    );
    expect(await c.get("y")).toBeNull();
  });

  it("gives generated ids to documents without one", async () => {
    const db = new Ndb("t", { store: sqlite(), id: () => "fixed-id" });
    expect(await db.collection("c").insert({ a: 1 })).toEqual({ _id: "fixed-id", _v: 1 });
  });

  it("hands change events over only after the commit", async () => {
    const db = makeDb();
    const seen: NdbChange[][] = [];
    db.onChanges((events) => seen.push(events));
    const c = db.collection("c");
    await c.insert({ _id: "a", n: 1 });
    await c.upsert({ _id: "a", n: 2 });
    await expect(c.insert({ _id: "a" })).rejects.toThrow("duplicate_id");
    await expect(
      db.write(async (t, events) => {
        events.push({ op: "truncate", coll: "c" });
        await t.clear("c");
        throw new Error("rolled back");
      }),
    ).rejects.toThrow("rolled back");
    expect(seen).toEqual([
      [{ op: "insert", coll: "c", _id: "a", _v: 1, doc: { _v: 1, _id: "a", n: 1 } }],
      [{ op: "update", coll: "c", _id: "a", _v: 2, doc: { _v: 2, _id: "a", n: 2 } }],
    ]);
    expect(await c.get("a")).toMatchObject({ n: 2 });
  });

  it("opens its store once for all operations that arrive meanwhile, and again after close", async () => {
    const store = sqlite();
    const open = vi.spyOn(store, "open");
    const db = makeDb(store);
    const c = db.collection("c");
    await Promise.all([c.get("a"), c.get("b"), c.insert({ _id: "a" })]);
    expect(open).toHaveBeenCalledTimes(1);
    await db.close();
    expect(await c.get("a")).toMatchObject({ _id: "a" });
    expect(open).toHaveBeenCalledTimes(2);
  });

  it("gives a failed opening to every operation and does not retry it", async () => {
    const store = sqlite();
    const open = vi.spyOn(store, "open").mockRejectedValue(new Error("disk on fire"));
    const db = makeDb(store);
    const c = db.collection("c");
    const results = await Promise.allSettled([c.get("a"), c.get("b")]);
    expect(results.map((r) => r.status === "rejected" && (r.reason as Error).message)).toEqual([
      "disk on fire",
      "disk on fire",
    ]);
    await expect(c.get("c")).rejects.toThrow("disk on fire");
    expect(open).toHaveBeenCalledTimes(1);
  });

  it("gives a store's own failure as it came, not as an NdbError", async () => {
    const store = sqlite();
    const db = makeDb(store);
    const c = db.collection("c");
    await c.get("a");
    await store.close();
    await expect(c.get("a")).rejects.toThrow(new Error("ndb offline: the SQLite store is closed"));
  });

  it("destroy empties the database, and the next operation opens it again", async () => {
    const db = makeDb();
    const c = db.collection("c", { indexes: ["n"] });
    await c.insert({ _id: "a", n: 1 });
    await db.destroy();
    expect(await c.get("a")).toBeNull();
    const raw = new Database(file, { readonly: true });
    const counts = ["ndb_docs", "ndb_ix", "ndb_meta", "ndb_blobs"].map(
      (t) => (raw.prepare(`SELECT count(*) AS n FROM ${t}`).get() as { n: number }).n,
    );
    raw.close();
    expect(counts).toEqual([0, 0, 0, 0]);
  });
});
