// The storage contract shared by the SQLite and the IndexedDB store.

/** What a store holds for one document. */
export interface StoredRecord {
  id: string;
  seq: number;
  v: number;
  /** The document without `_v`. */
  doc: Record<string, unknown>;
}

export interface BlobRecord {
  type: string;
  data: Uint8Array;
}

/** A top-level field that a scanned document must hold this value in, or an array at. */
export interface ScanHint {
  field: string;
  value: string | number | boolean;
}

/** The operations of one transaction. */
export interface TxView {
  get(c: string, id: string): Promise<StoredRecord | undefined>;
  /** The stored records among `ids` (each once), in no promised order; one statement in SQLite. */
  getMany(c: string, ids: readonly string[]): Promise<StoredRecord[]>;
  put(c: string, record: StoredRecord): Promise<void>;
  delete(c: string, id: string): Promise<void>;
  all(c: string): Promise<StoredRecord[]>;
  /**
   * The records of c that may match the hints: at least every record whose field equals the value
   * or holds an array, for every hint (SQLite leaves the others out; a store may give them all).
   * The caller still tests each record.
   */
  scan(c: string, hints: readonly ScanHint[]): Promise<StoredRecord[]>;
  clear(c: string): Promise<void>;
  ixAdd(c: string, f: string, k: string, id: string): Promise<void>;
  ixRemove(c: string, f: string, k: string, id: string): Promise<void>;
  /** Ids of the entries of (c, f) with lo <= k < hi, in no promised order. */
  ixRange(c: string, f: string, lo: string, hi: string): Promise<string[]>;
  /** The records of the ids with an entry of (c, f) in lo <= k < hi, each once; one statement in SQLite. */
  ixRecords(c: string, f: string, lo: string, hi: string): Promise<StoredRecord[]>;
  /** How many distinct ids have an entry of (c, f) with lo <= k < hi. */
  ixCount(c: string, f: string, lo: string, hi: string): Promise<number>;
  /** Removes the entries of one spec, or of the whole collection without `f`. */
  ixClear(c: string, f?: string): Promise<void>;
  /** The stored value, or undefined when the key has none. */
  getMeta(k: string): Promise<unknown>;
  setMeta(k: string, v: unknown): Promise<void>;
  putBlob(ref: string, type: string, bytes: Uint8Array): Promise<void>;
  getBlob(ref: string): Promise<BlobRecord | undefined>;
  /** True when the blob existed. */
  deleteBlob(ref: string): Promise<boolean>;
}

export interface Store {
  open(name: string): Promise<void>;
  close(): Promise<void>;
  /** Removes every document, index entry, metadata record and blob, then closes. */
  destroy(): Promise<void>;
  /** Runs `fn` as one transaction, after every transaction queued before it has settled. */
  tx<T>(write: boolean, fn: (view: TxView) => Promise<T>): Promise<T>;
}

/** A queue that runs tasks strictly one after another; a failure reaches only its own caller. */
export class TaskQueue {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(task: () => Promise<T>): Promise<T> {
    const result = this.tail.then(task);
    this.tail = result.catch(() => undefined);
    return result;
  }
}
