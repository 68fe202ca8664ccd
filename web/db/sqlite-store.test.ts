import Database from "better-sqlite3";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { driverFor } from "./better-sqlite-driver";
import { Ndb } from "./ndb";
import { SCHEMA, SqliteStore, TEMP_SCHEMA, type SqlDriver } from "./sqlite-store";

let dir = "";
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "ndb-sqlite-"));
});
afterEach(() => rmSync(dir, { recursive: true, force: true }));

// A driver over a real file that records every statement it is given.
function recording(file: string) {
  const log: string[] = [];
  const names: string[] = [];
  const connect = async (name: string): Promise<SqlDriver> => {
    names.push(name);
    const inner = driverFor(new Database(file));
    return {
      all: (sql, params) => (log.push(sql), inner.all(sql, params)),
      run: (sql, params) => (log.push(sql), inner.run(sql, params)),
      close: () => (log.push("close"), inner.close()),
    };
  };
  return { log, names, connect };
}

describe("SqliteStore", () => {
  it("checks the file, then opens with WAL and the four tables, in that order", async () => {
    const file = join(dir, "ndb-x.db");
    const r = recording(file);
    const store = new SqliteStore(r.connect);
    await store.open("x");
    expect(r.names).toEqual(["x"]);
    expect(r.log).toEqual([
      "PRAGMA quick_check",
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
      "PRAGMA journal_mode=WAL",
      ...SCHEMA,
      TEMP_SCHEMA,
    ]);
    await store.close();
    const db = new Database(file, { readonly: true });
    expect(db.pragma("journal_mode", { simple: true })).toBe("wal");
    const tables = db
      .prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
      .all();
    expect(tables).toEqual([
      { name: "ndb_blobs" },
      { name: "ndb_docs" },
      { name: "ndb_ix" },
      { name: "ndb_meta" },
    ]);
    db.close();
  });

  const GET = "SELECT id, seq, v, doc FROM ndb_docs WHERE c = ? AND id = ?";
  const APPLY = "INSERT INTO ndb_write";
  it.each([
    { name: "a lone read", write: false, reads: 1, writes: false, fail: false, sent: [GET] },
    {
      name: "two reads",
      write: false,
      reads: 2,
      writes: false,
      fail: false,
      sent: [GET, "BEGIN", GET, "COMMIT"],
    },
    { name: "writes alone", write: true, reads: 0, writes: true, fail: false, sent: [APPLY] },
    {
      name: "a read then writes",
      write: true,
      reads: 1,
      writes: true,
      fail: false,
      sent: ["BEGIN IMMEDIATE", GET, APPLY, "COMMIT"],
    },
    {
      name: "a failing read-write",
      write: true,
      reads: 1,
      writes: true,
      fail: true,
      sent: ["BEGIN IMMEDIATE", GET, "ROLLBACK"],
    },
    { name: "writes that fail", write: true, reads: 0, writes: true, fail: true, sent: [] },
  ])("frames $name with as few statements as it needs", async (c) => {
    const r = recording(join(dir, "ndb-x.db"));
    const store = new SqliteStore(r.connect);
    await store.open("x");
    r.log.length = 0;
    const run = store.tx(c.write, async (t) => {
      for (let i = 0; i < c.reads; i++) await t.get("c", String(i));
      if (c.writes) {
        await t.put("c", { id: "w", seq: 1, v: 1, doc: { _id: "w" } });
        await t.ixAdd("c", "f", "k", "w");
      }
      if (c.fail) throw new Error("no");
      return 7;
    });
    if (c.fail) await expect(run).rejects.toThrow("no");
    else expect(await run).toBe(7);
    expect(r.log.map((sql) => (sql.startsWith(APPLY) ? APPLY : sql))).toEqual(c.sent);
    const kept = await store.tx(false, (t) => t.get("c", "w"));
    expect(kept !== undefined).toBe(c.writes && !c.fail);
    await store.close();
  });

  it("reads a plan's candidates with one statement and inserts many documents with a few", async () => {
    const r = recording(join(dir, "ndb-x.db"));
    const db = new Ndb("x", { store: new SqliteStore(r.connect), broadcast: false });
    const cards = db.collection("cards", { indexes: ["due", "deck"] });
    const docs = Array.from({ length: 200 }, (_, i) => ({ _id: `c${i}`, due: i, deck: i % 7 }));
    await cards.ready();
    r.log.length = 0;
    await cards.insert(docs);
    expect(r.log.length).toBeLessThanOrEqual(5);
    r.log.length = 0;
    const page = await cards.query({ due: { $gte: 50, $lt: 150 } }).all();
    expect(page.map((d) => d._id)).toEqual(docs.slice(50, 150).map((d) => d._id));
    // The index entries and their records in one statement, which needs no transaction.
    expect(r.log).toHaveLength(1);
    expect(r.log[0]).toMatch(/^SELECT id, seq, v, doc FROM ndb_docs .* IN \(SELECT id FROM ndb_ix/);
    await db.close();
  });

  it("stores documents as JSON text and blobs as real blobs in the file", async () => {
    const file = join(dir, "ndb-x.db");
    const store = new SqliteStore(recording(file).connect);
    await store.open("x");
    await store.tx(true, async (t) => {
      await t.put("c", { id: "1", seq: 1, v: 3, doc: { _id: "1", b: [1, { c: "é" }] } });
      await t.putBlob("sha256:x", "image/png", new Uint8Array([0, 1, 2]));
    });
    await store.close();
    const db = new Database(file, { readonly: true });
    expect(db.prepare("SELECT c, id, seq, v, doc FROM ndb_docs").all()).toEqual([
      { c: "c", id: "1", seq: 1, v: 3, doc: '{"_id":"1","b":[1,{"c":"é"}]}' },
    ]);
    const blob = db.prepare("SELECT type, data, typeof(data) AS t FROM ndb_blobs").get() as {
      data: Buffer;
      t: string;
    };
    expect(blob.t).toBe("blob");
    expect([...blob.data]).toEqual([0, 1, 2]);
    db.close();
  });

  it("gives an error from the driver to the caller as it came and rolls back", async () => {
    const r = recording(join(dir, "ndb-x.db"));
    const store = new SqliteStore(r.connect);
    await store.open("x");
    await expect(
      store.tx(true, async (t) => {
        await t.put("c", { id: "1", seq: 1, v: 1, doc: {} });
        // A statement the bridge refuses, as SQLite reports it.
        await (t as unknown as { put: (c: string, r: unknown) => Promise<void> }).put("c", {
          id: null,
          seq: 1,
          v: 1,
          doc: {},
        });
      }),
    ).rejects.toThrow(/NOT NULL constraint failed: ndb_docs.id/);
    // The writes went as one statement with no transaction around it, so none of them stays.
    expect(r.log).not.toContain("ROLLBACK");
    expect(await store.tx(false, (t) => t.all("c"))).toEqual([]);
    await store.close();
  });

  it.each([
    {
      name: "damaged",
      make: (file: string) => {
        const db = new Database(file);
        db.exec(
          "CREATE TABLE t (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) INSERT INTO t SELECT randomblob(900) FROM n",
        );
        db.close();
        const bytes = readFileSync(file);
        writeFileSync(file, bytes.subarray(0, bytes.length - 9000));
      },
      error: /^ndb offline: the database file is damaged|database disk image is malformed/,
    },
    {
      name: "not a database",
      make: (file: string) => writeFileSync(file, "Progress kept by hand\n".repeat(100)),
      error: "file is not a database",
    },
    {
      name: "another program's",
      make: (file: string) => {
        const db = new Database(file);
        db.exec("CREATE TABLE songs (title TEXT); INSERT INTO songs VALUES ('a')");
        db.close();
      },
      error: "ndb offline: the database file belongs to another program",
    },
  ])("refuses a $name file and leaves it as it was", async ({ make, error }) => {
    const file = join(dir, "ndb-x.db");
    make(file);
    const before = readFileSync(file);
    const r = recording(file);
    const store = new SqliteStore(r.connect);
    await expect(store.open("x")).rejects.toThrow(error);
    expect(r.log).not.toContain("PRAGMA journal_mode=WAL");
    expect(r.log.at(-1)).toBe("close");
    expect(readFileSync(file).equals(before)).toBe(true);
  });

  it("closes the connection of a failed opening and stays closed", async () => {
    const closed: string[] = [];
    const store = new SqliteStore(async () => ({
      all: async () => {
        throw new Error("database disk image is malformed");
      },
      run: async () => undefined,
      close: async () => void closed.push("closed"),
    }));
    await expect(store.open("x")).rejects.toThrow("database disk image is malformed");
    expect(closed).toEqual(["closed"]);
    await expect(store.tx(false, (t) => t.get("c", "1"))).rejects.toThrow(
      "ndb offline: the SQLite store is closed",
    );
  });
});
