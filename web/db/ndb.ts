// The database object: its collections, the lazily shared opening of its store, transactions,
// the delivery of change events (to this page and through the channel to others), expiry sweeps
// and blobs.

import { blobContent, blobRef, sha256Hex, type BlobRef } from "./blobs";
import { holdsLoneSurrogate } from "./canonical";
import { NdbCollection, type CollectionDefinition, type NdbChange } from "./collection";
import { NdbError } from "./errors";
import { Sweeper } from "./expiry";
import { forPosting } from "./live";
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

/** A listener of one collection's change events. */
export type EventListener = (event: NdbChange) => void;

function defaultStore(): Store {
  if (typeof globalThis.indexedDB === "undefined") {
    throw new NdbError(
      "no_store",
      "no IndexedDB on this platform: give a store (new Ndb(name, {store}))",
    );
  }
  return new IndexedDbStore();
}

// Calls the listeners there are at this moment. The write has committed: one that throws is
// logged, and neither stops the others nor turns the write into a failure.
function callEach<A>(listeners: Iterable<(arg: A) => void>, arg: A): void {
  for (const listener of [...listeners]) {
    try {
      listener(arg);
    } catch (err) {
      console.error("ndb offline: a watch callback failed", err);
    }
  }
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
  private readonly listeners = new Map<string, Set<EventListener>>();
  private readonly sweeper: Sweeper;
  private channel: BroadcastChannel | undefined;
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
    this.sweeper = new Sweeper(this.sweepEvery);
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
      name.includes("\u0001") ||
      holdsLoneSurrogate(name)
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

  // One opening shared by every operation; a failed opening is kept and not retried. The change
  // channel starts with it, and so does the sweep timer again after a `close`.
  private opened(): Promise<Store> {
    this.opening ??= this.store.open(this.name).then(() => {
      this.openChannel();
      this.sweeper.start();
      return this.store;
    });
    return this.opening;
  }

  private openChannel(): void {
    if (!this.broadcast || typeof BroadcastChannel === "undefined" || this.channel) return;
    const channel = new BroadcastChannel(`ndb:${this.name}`);
    channel.onmessage = (message: MessageEvent) => {
      if (Array.isArray(message.data)) this.deliver(message.data as NdbChange[]);
    };
    // Node keeps a process alive while a channel is open; a page's database must not.
    (channel as { unref?: () => void }).unref?.();
    this.channel = channel;
  }

  private stopBackground(): void {
    this.sweeper.stop();
    this.channel?.close();
    this.channel = undefined;
  }

  /** Sweeps an expiring collection now and then every `sweepEvery` milliseconds. */
  registerSweep(coll: NdbCollection): void {
    this.sweeper.register(coll);
  }

  /** Adds a listener of one collection's change events; gives the function that removes it. */
  listen(coll: string, callback: EventListener): () => void {
    let set = this.listeners.get(coll);
    if (!set) {
      set = new Set();
      this.listeners.set(coll, set);
    }
    set.add(callback);
    return () => set.delete(callback);
  }

  // Each event to the listeners of its collection at that moment.
  private deliver(events: readonly NdbChange[]): void {
    for (const event of events) callEach(this.listeners.get(event.coll) ?? [], event);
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
      callEach(this.changeListeners, events);
      this.deliver(events);
      try {
        this.channel?.postMessage(forPosting(events));
      } catch (err) {
        // Other pages miss this write's events; this page's write still stands.
        console.error("ndb offline: the change channel failed", err);
      }
    }
    return result;
  }

  /** Receives the events of every committed write of this object; gives the function that stops it. */
  onChanges(listener: ChangeListener): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  /** Stores bytes (a text as UTF-8, a Blob, a buffer or a typed array) under their content address. */
  async putBlob(data: unknown, type?: string): Promise<BlobRef> {
    const content = await blobContent(data, type);
    const ref = `sha256:${await sha256Hex(content.bytes)}`;
    await this.tx(true, (view) => view.putBlob(ref, content.type, content.bytes));
    return { $blob: ref, size: content.bytes.length, type: content.type };
  }

  /** The bytes of a stored blob. */
  async getBlob(reference: unknown): Promise<Uint8Array> {
    const ref = blobRef(reference);
    const blob = await this.tx(false, (view) => view.getBlob(ref));
    if (!blob) throw new NdbError("not_found", `no blob ${ref}`);
    return blob.data.slice();
  }

  /** True when a blob was removed. References in documents stay as they are. */
  async deleteBlob(reference: unknown): Promise<boolean> {
    const ref = blobRef(reference);
    return this.tx(true, (view) => view.deleteBlob(ref));
  }

  /** Opens the store now (it opens on first use otherwise); rejects with the opening's failure. */
  async ready(): Promise<void> {
    await this.opened();
  }

  async close(): Promise<void> {
    this.stopBackground();
    const opening = this.opening;
    this.opening = undefined;
    if (!opening) return;
    const store = await opening.catch(() => undefined);
    if (store) await store.close();
  }

  async destroy(): Promise<void> {
    const store = await this.opened();
    this.stopBackground();
    this.opening = undefined;
    await store.destroy();
  }
}
