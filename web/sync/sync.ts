/**
 * Keeps the application's database in step with the learner's account: one sync at a time, the
 * requested and the periodic ones, and the listeners of documents that other devices changed.
 */

import { ACCOUNT_KEY, NdbError, type AppCollectionName, type Doc, type NdbCollection } from "../db";
import { SYNC_COLLECTIONS, changeTime, isSyncCollection, toChange, type Change } from "./change";
import { mergeProfiles, remoteIsNewer, sameProfile } from "./merge";
import { readSyncState, writeSyncState, type SyncStorage } from "./state";

export const BATCH_SIZE = 500;
export const PERIODIC_MS = 60_000;
export const REQUEST_DELAY_MS = 3_000;
export const FIRST_SYNC_WAIT_MS = 1_500;
/** A page hidden syncs this long after, so that what it just wrote goes out with it. */
export const HIDDEN_DELAY_MS = 100;
export const FAILED_LOG = "sync: it did not finish, and it will try again";

/** The answer of the server's sync endpoint. */
export interface SyncAnswer {
  cursor: unknown;
  changes: Change[];
  more: boolean;
}

/** The call that sends one request of a sync (the API client's `data.sync`). */
export type SyncSend = (cursor: unknown, changes: Change[]) => Promise<SyncAnswer>;

/** The unstamped collections of the application store. */
export type SyncCollections = Pick<Record<AppCollectionName, NdbCollection>, AppCollectionName>;

export interface SyncTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

/** Whether the page is on view, and the way to hear when that changes. */
export interface PageVisibility {
  visible(): boolean;
  /** Calls `fn` on every change; gives the function that stops listening. */
  listen(fn: () => void): () => void;
}

export interface SyncOptions {
  plain: SyncCollections;
  send: SyncSend;
  storage: SyncStorage;
  now?: () => number;
  timers?: SyncTimers;
  visibility?: PageVisibility;
  log?: (message: string, detail?: unknown) => void;
}

export type AppliedListener = (change: Change) => void;

const globalTimers: SyncTimers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
};

/** The page's visibility through `document`, or none where there is no document. */
export function documentVisibility(
  doc: Document | undefined = globalThis.document,
): PageVisibility | undefined {
  if (!doc) return undefined;
  return {
    visible: () => doc.visibilityState === "visible",
    listen: (fn) => {
      doc.addEventListener("visibilitychange", fn);
      return () => doc.removeEventListener("visibilitychange", fn);
    },
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** The answer checked for its shape; a malformed one fails the sync before anything is applied. */
function checkedAnswer(answer: unknown): SyncAnswer {
  if (!isObject(answer) || !("cursor" in answer)) {
    throw new Error("sync: the server's answer has no cursor");
  }
  if (!Array.isArray(answer.changes))
    throw new Error("sync: the server's answer has no changes list");
  if (answer.more !== undefined && typeof answer.more !== "boolean") {
    throw new Error("sync: the server's answer has a `more` that is not a boolean");
  }
  return { cursor: answer.cursor, changes: answer.changes as Change[], more: answer.more === true };
}

/** Why a remote change is left out, or null when it can be applied. */
function unusable(change: unknown): string | null {
  if (!isObject(change)) return "not an object";
  if (!isSyncCollection(change.collection))
    return `collection ${JSON.stringify(change.collection)}`;
  if (typeof change.id !== "string" || change.id === "") return "no id";
  if (!isObject(change.doc)) return "no document";
  return null;
}

/** What one sync left out, told once at its end. */
class Skipped {
  private readonly reasons = new Map<string, number>();
  add(reason: string): void {
    this.reasons.set(reason, (this.reasons.get(reason) ?? 0) + 1);
  }
  report(log: (message: string) => void): void {
    if (this.reasons.size === 0) return;
    const parts = [...this.reasons].map(([reason, n]) => `${n} × ${reason}`);
    log(`sync: remote changes left out: ${parts.join(", ")}`);
  }
}

/** One page's sync with the server. */
export class Syncer {
  private readonly plain: SyncCollections;
  private readonly send: SyncSend;
  private readonly storage: SyncStorage;
  private readonly now: () => number;
  private readonly timers: SyncTimers;
  private readonly visibility: PageVisibility | undefined;
  private readonly log: (message: string, detail?: unknown) => void;
  private readonly listeners = new Set<AppliedListener>();
  private running: Promise<void> | null = null;
  private requested: unknown = null;
  private hiddenTimer: unknown = null;
  private interval: unknown = null;
  private stopListening: (() => void) | null = null;

  constructor(options: SyncOptions) {
    this.plain = options.plain;
    this.send = options.send;
    this.storage = options.storage;
    this.now = options.now ?? Date.now;
    this.timers = options.timers ?? globalTimers;
    this.visibility = options.visibility;
    this.log = options.log ?? ((message, detail) => console.warn(message, detail ?? ""));
  }

  /** True while the periodic schedule runs. */
  get periodic(): boolean {
    return this.interval !== null;
  }

  /** One sync when an account id is stored; joins the one that runs. Never fails. */
  syncNow(): Promise<void> {
    if (this.running) return this.running;
    const accountId = this.storage.getItem(ACCOUNT_KEY);
    if (!accountId) return Promise.resolve();
    const run = this.runOnce(accountId).catch((error: unknown) => {
      this.log(FAILED_LOG, error);
    });
    this.running = run.finally(() => {
      this.running = null;
    });
    return this.running;
  }

  /** A sync 3 s after the last request. */
  requestSync(): void {
    if (this.requested !== null) this.timers.clearTimeout(this.requested);
    this.requested = this.timers.setTimeout(() => {
      this.requested = null;
      void this.syncNow();
    }, REQUEST_DELAY_MS);
  }

  /** A sync, waited for at most 1.5 s; it goes on in the background when it takes longer. */
  firstSync(): Promise<void> {
    let timer: unknown = null;
    const waited = new Promise<void>((resolve) => {
      timer = this.timers.setTimeout(resolve, FIRST_SYNC_WAIT_MS);
    });
    return Promise.race([this.syncNow(), waited]).finally(() => this.timers.clearTimeout(timer));
  }

  /** A sync at once, then every 60 s and whenever the page is shown or hidden. */
  startPeriodic(): void {
    if (this.interval !== null) return;
    this.interval = this.timers.setInterval(() => void this.syncNow(), PERIODIC_MS);
    this.stopListening = this.visibility?.listen(() => this.visibilityChanged()) ?? null;
    void this.syncNow();
  }

  /** Ends the schedule: the interval, a requested sync and the visibility listener. */
  stopPeriodic(): void {
    if (this.interval !== null) this.timers.clearInterval(this.interval);
    this.interval = null;
    if (this.requested !== null) this.timers.clearTimeout(this.requested);
    this.requested = null;
    if (this.hiddenTimer !== null) this.timers.clearTimeout(this.hiddenTimer);
    this.hiddenTimer = null;
    this.stopListening?.();
    this.stopListening = null;
  }

  /** Told of every remote change stored by the later-time rule (not of profile merges). */
  onApplied(listener: AppliedListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private visibilityChanged(): void {
    if (this.visibility?.visible()) {
      void this.syncNow();
      return;
    }
    if (this.hiddenTimer !== null) this.timers.clearTimeout(this.hiddenTimer);
    this.hiddenTimer = this.timers.setTimeout(() => {
      this.hiddenTimer = null;
      void this.syncNow();
    }, HIDDEN_DELAY_MS);
  }

  private async runOnce(accountId: string): Promise<void> {
    const state = readSyncState(this.storage, accountId);
    const startedAt = new Date(this.now()).toISOString();
    const changes = await this.collect(state.pushedAt);
    const skipped = new Skipped();
    let cursor = state.cursor;
    let more = false;
    try {
      for (let i = 0; i === 0 || i < changes.length; i += BATCH_SIZE) {
        ({ cursor, more } = await this.exchange(cursor, changes.slice(i, i + BATCH_SIZE), skipped));
      }
      while (more) {
        const before = JSON.stringify(cursor);
        const answer = await this.exchange(cursor, [], skipped);
        if (answer.more && JSON.stringify(answer.cursor) === before) {
          throw new Error("sync: the server said there is more without moving its cursor");
        }
        ({ cursor, more } = answer);
      }
    } finally {
      skipped.report((message) => this.log(message));
    }
    writeSyncState(this.storage, accountId, { cursor, pushedAt: startedAt });
  }

  /**
   * Every document whose time is not before the last sync's start. A document stamped in the very
   * millisecond that sync started may have been written after it collected, so it goes again.
   */
  private async collect(pushedAt: string): Promise<Change[]> {
    const out: Change[] = [];
    for (const name of SYNC_COLLECTIONS) {
      for await (const doc of this.plain[name].each()) {
        if (typeof doc._id !== "string" || doc._id === "") continue;
        const change = toChange(name, doc);
        if (pushedAt === "" || change.updated_at >= pushedAt) out.push(change);
      }
    }
    return out;
  }

  private async exchange(cursor: unknown, batch: Change[], skipped: Skipped) {
    const answer = checkedAnswer(await this.send(cursor, batch));
    for (const change of answer.changes) {
      const why = unusable(change);
      if (why !== null) skipped.add(why);
      else if (!(await this.apply(change)))
        skipped.add(`refused by the store in ${change.collection}`);
    }
    return answer;
  }

  /** Applies one remote change; false when the store refused its document as invalid. */
  private async apply(change: Change): Promise<boolean> {
    const coll = this.plain[change.collection as AppCollectionName];
    const local = await coll.get(change.id).catch(() => null);
    const newer = remoteIsNewer(change, local);
    try {
      if (change.collection === "profile" && local !== null) {
        const remote: Doc = { ...change.doc, _id: change.id };
        const merged = newer ? mergeProfiles(local, remote) : mergeProfiles(remote, local);
        delete merged._v;
        if (!sameProfile(merged, local)) await coll.upsert({ ...merged, _id: change.id });
        return true;
      }
      if (!newer) return true;
      await coll.upsert({ ...change.doc, _id: change.id });
    } catch (error) {
      // A document the store can never hold must not stop every later sync.
      if (error instanceof NdbError && error.code.startsWith("invalid_")) return false;
      throw error;
    }
    this.tell({ ...change, updated_at: changeTime(change) });
    return true;
  }

  private tell(change: Change): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(change);
      } catch (error) {
        this.log("sync: a listener of applied changes failed", error);
      }
    }
  }
}
