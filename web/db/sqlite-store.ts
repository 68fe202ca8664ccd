// The store over SQLite, reached through a driver (the shell's bridge, or better-sqlite3 in tests).

import { TaskQueue, type BlobRecord, type Store, type StoredRecord, type TxView } from "./store";

export type SqlRow = Record<string, unknown>;

/** What SqliteStore is given: rows keyed by column name, byte arrays as Uint8Array both ways. */
export interface SqlDriver {
  all(sql: string, params: unknown[]): Promise<SqlRow[]>;
  run(sql: string, params: unknown[]): Promise<void>;
  close(): Promise<void>;
}

export type SqlConnect = (name: string) => Promise<SqlDriver>;

export const SCHEMA = [
  "CREATE TABLE IF NOT EXISTS ndb_docs (c TEXT NOT NULL, id TEXT NOT NULL, seq INTEGER NOT NULL, v INTEGER NOT NULL, doc TEXT NOT NULL, PRIMARY KEY (c, id))",
  "CREATE TABLE IF NOT EXISTS ndb_ix (c TEXT NOT NULL, f TEXT NOT NULL, k TEXT NOT NULL, id TEXT NOT NULL, PRIMARY KEY (c, f, k, id))",
  "CREATE TABLE IF NOT EXISTS ndb_meta (k TEXT PRIMARY KEY, v TEXT)",
  "CREATE TABLE IF NOT EXISTS ndb_blobs (ref TEXT PRIMARY KEY, type TEXT NOT NULL, data BLOB)",
];

const SQL = {
  get: "SELECT id, seq, v, doc FROM ndb_docs WHERE c = ? AND id = ?",
  put: "INSERT OR REPLACE INTO ndb_docs (c, id, seq, v, doc) VALUES (?, ?, ?, ?, ?)",
  delete: "DELETE FROM ndb_docs WHERE c = ? AND id = ?",
  all: "SELECT id, seq, v, doc FROM ndb_docs WHERE c = ?",
  clear: "DELETE FROM ndb_docs WHERE c = ?",
  ixAdd: "INSERT OR IGNORE INTO ndb_ix (c, f, k, id) VALUES (?, ?, ?, ?)",
  ixRemove: "DELETE FROM ndb_ix WHERE c = ? AND f = ? AND k = ? AND id = ?",
  ixRange: "SELECT id FROM ndb_ix WHERE c = ? AND f = ? AND k >= ? AND k < ?",
  ixClearAll: "DELETE FROM ndb_ix WHERE c = ?",
  ixClearSpec: "DELETE FROM ndb_ix WHERE c = ? AND f = ?",
  getMeta: "SELECT v FROM ndb_meta WHERE k = ?",
  setMeta: "INSERT OR REPLACE INTO ndb_meta (k, v) VALUES (?, ?)",
  putBlob: "INSERT OR REPLACE INTO ndb_blobs (ref, type, data) VALUES (?, ?, ?)",
  getBlob: "SELECT type, data FROM ndb_blobs WHERE ref = ?",
  hasBlob: "SELECT 1 FROM ndb_blobs WHERE ref = ?",
  deleteBlob: "DELETE FROM ndb_blobs WHERE ref = ?",
} as const;

const DESTROY = [
  "DELETE FROM ndb_docs",
  "DELETE FROM ndb_ix",
  "DELETE FROM ndb_meta",
  "DELETE FROM ndb_blobs",
];

const CLOSED = "ndb offline: the SQLite store is closed";

// Read before anything is written, so that a damaged or foreign file is refused untouched.
const CHECK = "PRAGMA quick_check";
const TABLES = "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'";

/** Fails with an "ndb offline: " error when the file is damaged or another program's database. */
async function checkFile(driver: SqlDriver): Promise<void> {
  const problems = (await driver.all(CHECK, [])).map((row) => String(Object.values(row)[0]));
  if (problems.length !== 1 || problems[0] !== "ok") {
    throw new Error(
      `ndb offline: the database file is damaged (${problems.slice(0, 3).join("; ")})`,
    );
  }
  const tables = (await driver.all(TABLES, [])).map((row) => String(row.name));
  if (tables.length > 0 && !tables.includes("ndb_docs")) {
    throw new Error("ndb offline: the database file belongs to another program");
  }
}

function toRecord(row: SqlRow): StoredRecord {
  return {
    id: String(row.id),
    seq: Number(row.seq),
    v: Number(row.v),
    doc: JSON.parse(String(row.doc)) as Record<string, unknown>,
  };
}

export class SqliteStore implements Store {
  private driver: SqlDriver | undefined;
  private readonly queue = new TaskQueue();

  constructor(private readonly connect: SqlConnect) {}

  async open(name: string): Promise<void> {
    const driver = await this.connect(name);
    try {
      await checkFile(driver);
      await driver.all("PRAGMA journal_mode=WAL", []);
      for (const sql of SCHEMA) await driver.run(sql, []);
    } catch (err) {
      await driver.close().catch(() => undefined);
      throw err;
    }
    this.driver = driver;
  }

  close(): Promise<void> {
    return this.queue.run(async () => {
      const driver = this.driver;
      this.driver = undefined;
      if (driver) await driver.close();
    });
  }

  destroy(): Promise<void> {
    return this.queue.run(async () => {
      const driver = this.live();
      for (const sql of DESTROY) await driver.run(sql, []);
      this.driver = undefined;
      await driver.close();
    });
  }

  tx<T>(write: boolean, fn: (view: TxView) => Promise<T>): Promise<T> {
    return this.queue.run(async () => {
      const driver = this.live();
      await driver.run(write ? "BEGIN IMMEDIATE" : "BEGIN", []);
      let result: T;
      try {
        result = await fn(this.view());
      } catch (err) {
        // The caller's failure is what matters; a failed ROLLBACK (a closed bridge) adds nothing.
        await driver.run("ROLLBACK", []).catch(() => undefined);
        throw err;
      }
      try {
        await driver.run("COMMIT", []);
      } catch (err) {
        await driver.run("ROLLBACK", []).catch(() => undefined);
        throw err;
      }
      return result;
    });
  }

  private live(): SqlDriver {
    if (!this.driver) throw new Error(CLOSED);
    return this.driver;
  }

  private view(): TxView {
    const all = (sql: string, params: unknown[]) => this.live().all(sql, params);
    const run = (sql: string, params: unknown[]) => this.live().run(sql, params);
    return {
      get: async (c, id) => {
        const [row] = await all(SQL.get, [c, id]);
        return row ? toRecord(row) : undefined;
      },
      put: (c, r) => run(SQL.put, [c, r.id, r.seq, r.v, JSON.stringify(r.doc)]),
      delete: (c, id) => run(SQL.delete, [c, id]),
      all: async (c) => (await all(SQL.all, [c])).map(toRecord),
      clear: (c) => run(SQL.clear, [c]),
      ixAdd: (c, f, k, id) => run(SQL.ixAdd, [c, f, k, id]),
      ixRemove: (c, f, k, id) => run(SQL.ixRemove, [c, f, k, id]),
      ixRange: async (c, f, lo, hi) =>
        (await all(SQL.ixRange, [c, f, lo, hi])).map((r) => String(r.id)),
      ixClear: (c, f) =>
        f === undefined ? run(SQL.ixClearAll, [c]) : run(SQL.ixClearSpec, [c, f]),
      getMeta: async (k) => {
        const [row] = await all(SQL.getMeta, [k]);
        return row ? (JSON.parse(String(row.v ?? "null")) as unknown) : undefined;
      },
      setMeta: (k, v) => run(SQL.setMeta, [k, JSON.stringify(v ?? null)]),
      putBlob: (ref, type, bytes) => run(SQL.putBlob, [ref, type, bytes]),
      getBlob: async (ref): Promise<BlobRecord | undefined> => {
        const [row] = await all(SQL.getBlob, [ref]);
        if (!row) return undefined;
        const data = row.data instanceof Uint8Array ? new Uint8Array(row.data) : new Uint8Array(0);
        return { type: String(row.type), data };
      },
      deleteBlob: async (ref) => {
        const rows = await all(SQL.hasBlob, [ref]);
        if (rows.length === 0) return false;
        await run(SQL.deleteBlob, [ref]);
        return true;
      },
    };
  }
}
