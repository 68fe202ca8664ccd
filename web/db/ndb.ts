// The database object: its collections, the lazily shared opening of its store, transactions.

import { NdbCollection, type CollectionDefinition, type NdbChange } from "./collection";
import { NdbError } from "./errors";
import { uuidV7Maker } from "./ids";
import { IndexedDbStore } from "./indexeddb-store";
import type { Store, TxView } from "./store";

export interface NdbOptions {
  /** The store; the IndexedDB store when none is given. */
  store?: Store;
  /** Clock in milliseconds. */
  now?: () => number;
  /** Identifier function; version 7 UUIDs by default. */
  id?: () => string;
  /** False turns off the change messages between pages. */
  broadcast?: boolean;
  /** Milliseconds between expiry sweeps. */
  sweepEvery?: number;
}

export type ChangeListener = (events: NdbChange[]) => void;

function defaultStore(): Store {
  if (typeof globalThis.indexedDB === "undefined") {
    throw new NdbError(
      "no_store",
      "no IndexedDB on this platform: give a store (new Ndb(name, {store}))",
    );
  }
  return new IndexedDbStore();
}

export class Ndb {
  readonly name: string;
  readonly broadcast: boolean;
  readonly sweepEvery: number;
  private readonly store: Store;
  private readonly clock: () => number;
  private readonly makeId: () => string;
  private readonly collections = new Map<string, NdbCollection>();
  private readonly changeListeners = new Set<ChangeListener>();
  private opening: Promise<Store> | undefined;

  constructor(name: string, options: NdbOptions = {}) {
    if (typeof name !== "string" || name === "") {
      throw new Error("ndb offline: the database needs a name");
    }
    this.name = name;
    this.store = options.store ?? defaultStore();
    this.clock = options.now ?? Date.now;
    this.makeId = options.id ?? uuidV7Maker(this.clock);
    this.broadcast = options.broadcast ?? true;
    this.sweepEvery = options.sweepEvery ?? 60_000;
  }

  now(): number {
    return this.clock();
  }

  newID(): string {
    return this.makeId();
  }

  /** The collection of that name, created on first call; a definition replaces the old one. */
  collection(name: string, definition?: CollectionDefinition): NdbCollection {
    if (
      typeof name !== "string" ||
      name === "" ||
      name.includes("\u0000") ||
      name.includes("\u0001")
    ) {
      throw new NdbError("invalid_name", `bad collection name "${name}"`);
    }
    let coll = this.collections.get(name);
    if (!coll) {
      coll = new NdbCollection(this, name, definition);
      this.collections.set(name, coll);
    } else if (definition) {
      coll.define(definition);
    }
    return coll;
  }

  // One opening shared by every operation; a failed opening is kept and not retried.
  private opened(): Promise<Store> {
    this.opening ??= this.store.open(this.name).then(() => this.store);
    return this.opening;
  }

  async tx<T>(write: boolean, fn: (view: TxView) => Promise<T>): Promise<T> {
    const store = await this.opened();
    return store.tx(write, fn);
  }

  /** A read-write transaction whose change events go to the listeners once it has committed. */
  async write<T>(fn: (view: TxView, events: NdbChange[]) => Promise<T>): Promise<T> {
    let events: NdbChange[] = [];
    const result = await this.tx(true, (view) => {
      events = [];
      return fn(view, events);
    });
    if (events.length) {
      for (const listener of [...this.changeListeners]) {
        // The write has committed: a failing listener must not turn it into a failure.
        try {
          listener(events);
        } catch (err) {
          console.error("ndb offline: a watch callback failed", err);
        }
      }
    }
    return result;
  }

  /** Receives the events of every committed write of this object; gives the function that stops it. */
  onChanges(listener: ChangeListener): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  async close(): Promise<void> {
    const opening = this.opening;
    this.opening = undefined;
    if (!opening) return;
    const store = await opening.catch(() => undefined);
    if (store) await store.close();
  }

  async destroy(): Promise<void> {
    const store = await this.opened();
    this.opening = undefined;
    await store.destroy();
  }
}
