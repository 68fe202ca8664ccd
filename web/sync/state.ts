/** The sync state of one account in local storage: where the server's changes were read up to. */

export const SYNC_STATE_PREFIX = "tovalune.sync.";

export interface SyncState {
  /** The server's cursor after the last completed sync, sent back as it came. */
  cursor: unknown;
  /** When the last completed sync started (ISO); "" before the first. */
  pushedAt: string;
}

export const DEFAULT_SYNC_STATE: Readonly<SyncState> = { cursor: 0, pushedAt: "" };

export interface SyncStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function syncStateKey(accountId: string): string {
  return SYNC_STATE_PREFIX + accountId;
}

/** The stored state; one that can not be read or parsed counts as the defaults, field by field. */
export function readSyncState(storage: SyncStorage, accountId: string): SyncState {
  let parsed: unknown;
  try {
    const text = storage.getItem(syncStateKey(accountId));
    parsed = text === null ? null : JSON.parse(text);
  } catch {
    parsed = null;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
    return { ...DEFAULT_SYNC_STATE };
  }
  const fields = parsed as Record<string, unknown>;
  return {
    cursor: fields.cursor === undefined ? DEFAULT_SYNC_STATE.cursor : fields.cursor,
    pushedAt: typeof fields.pushedAt === "string" ? fields.pushedAt : DEFAULT_SYNC_STATE.pushedAt,
  };
}

export function writeSyncState(storage: SyncStorage, accountId: string, state: SyncState): void {
  storage.setItem(
    syncStateKey(accountId),
    JSON.stringify({ cursor: state.cursor, pushedAt: state.pushedAt }),
  );
}
