// The SQLite driver of the desktop shell: the five ndb_* commands of its bridge.

import { fromBridgeRow, toBridgeParams } from "./bridge-bytes";
import type { SqlConnect, SqlRow } from "./sqlite-store";

/** The part of `window.tovaluneShell` the database uses. */
export interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

/** The shell's bridge when the page runs inside the desktop shell. */
export function shellBridge(): ShellBridge | undefined {
  return (globalThis as { tovaluneShell?: ShellBridge }).tovaluneShell;
}

/** The database made before the first sign-in, carried over to the first account. */
export const DEFAULT_DB_NAME = "tovalune";

export interface NativeConnectOptions {
  /** Carry the default database over to a new name first (the app's own opening does). */
  adopt?: boolean;
}

/** Connects through the shell: adopt the default database when it is needed, then open. */
export function nativeConnect(
  shell: ShellBridge,
  { adopt = true }: NativeConnectOptions = {},
): SqlConnect {
  return async (name) => {
    if (adopt) await shell.invoke("ndb_adopt", { from: DEFAULT_DB_NAME, to: name });
    await shell.invoke("ndb_open", { name });
    return {
      all: async (sql, params) => {
        const rows = (await shell.invoke("ndb_all", {
          sql,
          params: toBridgeParams(params),
        })) as SqlRow[];
        return rows.map(fromBridgeRow);
      },
      run: async (sql, params) => {
        await shell.invoke("ndb_run", { sql, params: toBridgeParams(params) });
      },
      close: async () => {
        await shell.invoke("ndb_close", {});
      },
    };
  };
}
