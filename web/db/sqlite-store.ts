// The store over SQLite, reached through a driver (the shell's bridge, or better-sqlite3 in tests).

import {
  TaskQueue,
  type BlobRecord,
  type ScanHint,
  type Store,
  type StoredRecord,
  type TxView,
} from "./store";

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
  ixRecords:
    "SELECT id, seq, v, doc FROM ndb_docs WHERE c = ? AND id IN (SELECT id FROM ndb_ix WHERE c = ? AND f = ? AND k >= ? AND k < ?)",
  ixCount: "SELECT count(DISTINCT id) AS n FROM ndb_ix WHERE c = ? AND f = ? AND k >= ? AND k < ?",
  ixClearAll: "DELETE FROM ndb_ix WHERE c = ?",
  ixClearSpec: "DELETE FROM ndb_ix WHERE c = ? AND f = ?",
  getMeta: "SELECT v FROM ndb_meta WHERE k = ?",
  setMeta: "INSERT OR REPLACE INTO ndb_meta (k, v) VALUES (?, ?)",
  putBlob: "INSERT OR REPLACE INTO ndb_blobs (ref, type, data) VALUES (?, ?, ?)",
  getBlob: "SELECT type, data FROM ndb_blobs WHERE ref = ?",
  hasBlob: "SELECT 1 FROM ndb_blobs WHERE ref = ?",
  deleteBlob: "DELETE FROM ndb_blobs WHERE ref = ?",
  getMany:
    "SELECT id, seq, v, doc FROM ndb_docs WHERE c = ? AND id IN (SELECT value FROM json_each(?))",
  // One statement applies a transaction's buffered writes, in order, through the trigger below.
  apply:
    "INSERT INTO ndb_write (op, c, a, b, n1, n2, t) SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'), json_extract(value, '$[3]'), json_extract(value, '$[4]'), json_extract(value, '$[5]'), json_extract(value, '$[6]') FROM json_each(?) ORDER BY key",
} as const;

/**
 * Per-connection helpers, never stored in the file: a view whose inserted rows are write
 * operations, carried out by its trigger. One INSERT over a JSON array of operations is one
 * bridge call, and atomic on its own.
 */
export const TEMP_SCHEMA =
  "CREATE TEMP VIEW IF NOT EXISTS ndb_write (op, c, a, b, n1, n2, t) AS SELECT NULL, NULL, NULL, NULL, NULL, NULL, NULL WHERE 0; " +
  "CREATE TEMP TRIGGER IF NOT EXISTS ndb_write_apply INSTEAD OF INSERT ON ndb_write BEGIN " +
  "INSERT OR REPLACE INTO ndb_docs (c, id, seq, v, doc) SELECT NEW.c, NEW.a, NEW.n1, NEW.n2, NEW.t WHERE NEW.op = 'put'; " +
  "DELETE FROM ndb_docs WHERE NEW.op = 'delete' AND c = NEW.c AND id = NEW.a; " +
  "DELETE FROM ndb_docs WHERE NEW.op = 'clear' AND c = NEW.c; " +
  "INSERT OR IGNORE INTO ndb_ix (c, f, k, id) SELECT NEW.c, NEW.a, NEW.b, NEW.t WHERE NEW.op = 'ixAdd'; " +
  "DELETE FROM ndb_ix WHERE NEW.op = 'ixRemove' AND c = NEW.c AND f = NEW.a AND k = NEW.b AND id = NEW.t; " +
  "DELETE FROM ndb_ix WHERE NEW.op = 'ixClear' AND c = NEW.c AND (NEW.a IS NULL OR f = NEW.a); " +
  "INSERT OR REPLACE INTO ndb_meta (k, v) SELECT NEW.a, NEW.t WHERE NEW.op = 'setMeta'; " +
  "END;";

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

// A field's value, or an array there: the scan leaves out only what cannot match.
const HINT_TERM = " AND (json_extract(doc, ?) = ? OR json_type(doc, ?) = 'array')";

function scanStatement(hints: readonly ScanHint[]): [string, unknown[]] {
  const params: unknown[] = [];
  let sql = SQL.all;
  for (const { field, value } of hints) {
    const path = `$.${field}`;
    sql += HINT_TERM;
    params.push(path, value, path);
  }
  return [sql, params];
}

/** One buffered write: op, collection, then the op's text and number fields (see TEMP_SCHEMA). */
type WriteOp = [
  op: string,
  c: string | null,
  a: string | null,
  b: string | null,
  n1: number | null,
  n2: number | null,
  t: string | null,
];

// SQLite's JSON functions end a string at an escaped NUL (before 3.45): such values go directly.
const hasNul = (...texts: (string | undefined)[]): boolean =>
  texts.some((t) => t?.includes("\u0000"));

/** What a transaction's buffered writes will have done to one collection's records. */
interface Overlay {
  cleared: boolean;
  /** The record's JSON parts, or null when it is deleted. */
  docs: Map<string, { seq: number; v: number; text: string } | null>;
  /** Index entries of the collection are touched. */
  ix: boolean;
}

/**
 * One transaction over the driver. Writes are buffered and sent as one statement when a read
 * needs them or at the end; a read that the buffer answers, or that it cannot change, is sent
 * without it. BEGIN goes out only when a second statement is needed: a lone statement is atomic
 * and reads one snapshot by itself. Every transaction of a store passes its one queue, so no
 * other write of this store lands between a read transaction's first and second statements.
 */
class SqlTx {
  private begun = false;
  private sent = 0;
  private pending: WriteOp[] = [];
  private overlays = new Map<string, Overlay>();
  private meta = new Map<string, string>();

  constructor(
    private readonly driver: () => SqlDriver,
    private readonly write: boolean,
  ) {}

  private async begin(): Promise<void> {
    if (this.begun) return;
    if (this.write || this.sent > 0) {
      this.begun = true;
      await this.driver().run(this.write ? "BEGIN IMMEDIATE" : "BEGIN", []);
    }
  }

  private async send<R>(call: (d: SqlDriver) => Promise<R>): Promise<R> {
    await this.begin();
    this.sent++;
    return call(this.driver());
  }

  private overlay(c: string): Overlay {
    let o = this.overlays.get(c);
    if (!o) {
      o = { cleared: false, docs: new Map(), ix: false };
      this.overlays.set(c, o);
    }
    return o;
  }

  private async flush(): Promise<void> {
    if (this.pending.length === 0) return;
    const ops = this.pending;
    this.pending = [];
    this.overlays.clear();
    this.meta.clear();
    await this.send((d) => d.run(SQL.apply, [JSON.stringify(ops)]));
  }

  private async direct(sql: string, params: unknown[]): Promise<void> {
    await this.flush();
    await this.send((d) => d.run(sql, params));
  }

  private async read(sql: string, params: unknown[]): Promise<SqlRow[]> {
    return this.send((d) => d.all(sql, params));
  }

  /** Sends what is buffered and ends the transaction. */
  async commit(): Promise<void> {
    if (!this.begun && this.pending.length > 0) {
      // Nothing sent yet: the buffered writes are one atomic statement, no BEGIN/COMMIT needed.
      const ops = this.pending;
      this.pending = [];
      await this.driver().run(SQL.apply, [JSON.stringify(ops)]);
      return;
    }
    await this.flush();
    if (this.begun) await this.driver().run("COMMIT", []);
  }

  /** After a failure: undoes what was sent, if a transaction was opened. */
  async rollback(): Promise<void> {
    this.pending = [];
    if (this.begun) await this.driver().run("ROLLBACK", []);
  }

  // A record as the buffer has it: a record, null when gone, undefined when the buffer cannot say.
  private buffered(c: string, id: string): StoredRecord | null | undefined {
    const o = this.overlays.get(c);
    if (!o) return undefined;
    const d = o.docs.get(id);
    if (d) return { id, seq: d.seq, v: d.v, doc: JSON.parse(d.text) as Record<string, unknown> };
    if (d === null || o.cleared) return null;
    return undefined;
  }

  view(): TxView {
    const queue = (op: WriteOp) => void this.pending.push(op);
    return {
      get: async (c, id) => {
        const hit = this.buffered(c, id);
        if (hit !== undefined) return hit ?? undefined;
        const [row] = await this.read(SQL.get, [c, id]);
        return row ? toRecord(row) : undefined;
      },
      getMany: async (c, ids) => {
        const out: StoredRecord[] = [];
        const ask: string[] = [];
        const alone: string[] = [];
        for (const id of new Set(ids)) {
          const hit = this.buffered(c, id);
          if (hit) out.push(hit);
          else if (hit === undefined) (hasNul(id) ? alone : ask).push(id);
        }
        if (ask.length === 1) alone.push(ask.pop()!);
        if (ask.length > 0) {
          for (const row of await this.read(SQL.getMany, [c, JSON.stringify(ask)]))
            out.push(toRecord(row));
        }
        for (const id of alone) {
          const [row] = await this.read(SQL.get, [c, id]);
          if (row) out.push(toRecord(row));
        }
        return out;
      },
      put: async (c, r) => {
        const text = JSON.stringify(r.doc);
        if (hasNul(c, r.id)) {
          await this.direct(SQL.put, [c, r.id, r.seq, r.v, text]);
          return;
        }
        queue(["put", c, r.id, null, r.seq, r.v, text]);
        this.overlay(c).docs.set(r.id, { seq: r.seq, v: r.v, text });
      },
      delete: async (c, id) => {
        if (hasNul(c, id)) return this.direct(SQL.delete, [c, id]);
        queue(["delete", c, id, null, null, null, null]);
        this.overlay(c).docs.set(id, null);
      },
      all: async (c) => {
        if (this.overlays.get(c)?.docs.size || this.overlays.get(c)?.cleared) await this.flush();
        return (await this.read(SQL.all, [c])).map(toRecord);
      },
      scan: async (c, hints) => {
        if (this.overlays.has(c)) await this.flush();
        const [sql, params] = scanStatement(hints);
        return (await this.read(sql, [c, ...params])).map(toRecord);
      },
      clear: async (c) => {
        queue(["clear", c, null, null, null, null, null]);
        const o = this.overlay(c);
        o.docs.clear();
        o.cleared = true;
      },
      ixAdd: async (c, f, k, id) => {
        if (hasNul(c, f, k, id)) return this.direct(SQL.ixAdd, [c, f, k, id]);
        queue(["ixAdd", c, f, k, null, null, id]);
        this.overlay(c).ix = true;
      },
      ixRemove: async (c, f, k, id) => {
        if (hasNul(c, f, k, id)) return this.direct(SQL.ixRemove, [c, f, k, id]);
        queue(["ixRemove", c, f, k, null, null, id]);
        this.overlay(c).ix = true;
      },
      ixRange: async (c, f, lo, hi) => {
        if (this.overlays.get(c)?.ix) await this.flush();
        return (await this.read(SQL.ixRange, [c, f, lo, hi])).map((r) => String(r.id));
      },
      ixRecords: async (c, f, lo, hi) => {
        if (this.overlays.has(c)) await this.flush();
        return (await this.read(SQL.ixRecords, [c, c, f, lo, hi])).map(toRecord);
      },
      ixCount: async (c, f, lo, hi) => {
        if (this.overlays.get(c)?.ix) await this.flush();
        const [row] = await this.read(SQL.ixCount, [c, f, lo, hi]);
        return Number(row?.n ?? 0);
      },
      ixClear: async (c, f) => {
        if (hasNul(c, f)) {
          return f === undefined
            ? this.direct(SQL.ixClearAll, [c])
            : this.direct(SQL.ixClearSpec, [c, f]);
        }
        queue(["ixClear", c, f ?? null, null, null, null, null]);
        this.overlay(c).ix = true;
      },
      getMeta: async (k) => {
        const text = this.meta.get(k) ?? (await this.read(SQL.getMeta, [k]))[0]?.v;
        if (text === undefined) return undefined;
        return JSON.parse(String(text ?? "null")) as unknown;
      },
      setMeta: async (k, v) => {
        const text = JSON.stringify(v ?? null);
        if (hasNul(k)) return this.direct(SQL.setMeta, [k, text]);
        queue(["setMeta", null, k, null, null, null, text]);
        this.meta.set(k, text);
      },
      putBlob: (ref, type, bytes) => this.direct(SQL.putBlob, [ref, type, bytes]),
      getBlob: async (ref): Promise<BlobRecord | undefined> => {
        const [row] = await this.read(SQL.getBlob, [ref]);
        if (!row) return undefined;
        const data = row.data instanceof Uint8Array ? new Uint8Array(row.data) : new Uint8Array(0);
        return { type: String(row.type), data };
      },
      deleteBlob: async (ref) => {
        const rows = await this.read(SQL.hasBlob, [ref]);
        if (rows.length === 0) return false;
        await this.direct(SQL.deleteBlob, [ref]);
        return true;
      },
    };
  }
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
      await driver.run(TEMP_SCHEMA, []);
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
      this.live();
      const tx = new SqlTx(() => this.live(), write);
      let result: T;
      try {
        result = await fn(tx.view());
      } catch (err) {
        // The caller's failure is what matters; a failed ROLLBACK (a closed bridge) adds nothing.
        await tx.rollback().catch(() => undefined);
        throw err;
      }
      try {
        await tx.commit();
      } catch (err) {
        await tx.rollback().catch(() => undefined);
        throw err;
      }
      return result;
    });
  }

  private live(): SqlDriver {
    if (!this.driver) throw new Error(CLOSED);
    return this.driver;
  }
}
