// A SqliteStore driver over better-sqlite3 for Node (tests and benchmarks). It converts values
// exactly as the shell's bridge does, so the store meets the same JSON and {"$bytes"} forms.

import Database from "better-sqlite3";
import { fromBridgeRow, toBridgeParams } from "./bridge-bytes";
import type { SqlConnect, SqlDriver, SqlRow } from "./sqlite-store";

const STRICT_BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

// JSON parameter to the SQLite value the bridge binds.
function bindValue(p: unknown): unknown {
  if (p === null || p === undefined) return null;
  if (typeof p === "boolean") return p ? 1 : 0;
  if (typeof p === "number" || typeof p === "string") return p;
  if (typeof p === "object" && !Array.isArray(p)) {
    const bytes = (p as { $bytes?: unknown }).$bytes;
    if (typeof bytes === "string") {
      return STRICT_BASE64.test(bytes) ? Buffer.from(bytes, "base64") : Buffer.alloc(0);
    }
  }
  return JSON.stringify(p);
}

// SQLite column value to the JSON value the bridge replies with.
function rowValue(v: unknown): unknown {
  if (Buffer.isBuffer(v)) return { $bytes: v.toString("base64") };
  if (typeof v === "number" && !Number.isFinite(v)) return null;
  return v;
}

/** Opens (creating) the file that `pathFor` gives for the database name. */
export function betterSqliteConnect(pathFor: (name: string) => string): SqlConnect {
  return async (name) => driverFor(new Database(pathFor(name)));
}

// Prepared statements kept by SQL text, at most 16, as the shell's bridge keeps them.
function statementCache(db: Database.Database): (sql: string) => Database.Statement {
  const cache = new Map<string, Database.Statement>();
  return (sql) => {
    let stmt = cache.get(sql);
    if (stmt) {
      cache.delete(sql);
    } else {
      stmt = db.prepare(sql);
      if (cache.size >= 16) cache.delete(cache.keys().next().value!);
    }
    cache.set(sql, stmt);
    return stmt;
  };
}

export function driverFor(db: Database.Database): SqlDriver {
  const json = (params: unknown[]) => toBridgeParams(params).map(bindValue);
  const prepare = statementCache(db);
  return {
    all: async (sql, params) => {
      const rows = prepare(sql).all(...json(params)) as Record<string, unknown>[];
      return rows.map((r): SqlRow => {
        const out: SqlRow = {};
        for (const [k, v] of Object.entries(r)) out[k] = rowValue(v);
        return fromBridgeRow(out);
      });
    },
    run: async (sql, params) => {
      if (params.length === 0) {
        db.exec(sql);
        return;
      }
      const stmt = prepare(sql);
      if (stmt.reader) {
        if (stmt.get(...json(params)) !== undefined) {
          throw new Error("Execute returned results - did you mean to call query?");
        }
        return;
      }
      stmt.run(...json(params));
    },
    close: async () => {
      db.close();
    },
  };
}
