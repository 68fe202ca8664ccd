// The store over the browser's IndexedDB, for the front end as a plain web page.

import { TaskQueue, type BlobRecord, type Store, type StoredRecord, type TxView } from "./store";

const VERSION = 2;
const STORES = ["docs", "ix", "meta", "blobs"];
const CLOSED = "ndb offline: the IndexedDB store is closed";
const ABORTED = "ndb offline: the transaction was aborted";

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error(ABORTED));
  });
}

interface DocRow extends StoredRecord {
  c: string;
}

// Every key of (c) or of (c, f): array keys sort after every string, so [..., []] closes the range.
const within = (...prefix: string[]) => IDBKeyRange.bound(prefix, [...prefix, []]);

export interface IndexedDbStoreOptions {
  /** The IndexedDB factory; the page's own by default. */
  indexedDB?: IDBFactory;
}

export class IndexedDbStore implements Store {
  private readonly factory: IDBFactory;
  private dbName: string | undefined;
  private db: IDBDatabase | undefined;
  private closed = true;
  private readonly queue = new TaskQueue();

  constructor(options: IndexedDbStoreOptions = {}) {
    const factory = options.indexedDB ?? globalThis.indexedDB;
    if (!factory) throw new Error("ndb offline: IndexedDB is not available on this platform");
    this.factory = factory;
  }

  async open(name: string): Promise<void> {
    this.dbName = `ndb:${name}`;
    this.db = await this.connect(this.dbName);
    this.closed = false;
  }

  private async connect(dbName: string): Promise<IDBDatabase> {
    const req = this.factory.open(dbName, VERSION);
    req.onupgradeneeded = (ev) => {
      const db = req.result;
      if (ev.oldVersion < 1) {
        db.createObjectStore("docs", { keyPath: ["c", "id"] });
        db.createObjectStore("ix", { keyPath: ["c", "f", "k", "id"] });
        db.createObjectStore("meta", { keyPath: "k" });
      }
      if (ev.oldVersion < 2) db.createObjectStore("blobs", { keyPath: "ref" });
    };
    const db = await request(req);
    // Another page upgrades or deletes the database: let go; the next transaction reopens.
    db.onversionchange = () => {
      db.close();
      if (this.db === db) this.db = undefined;
    };
    return db;
  }

  private async live(): Promise<IDBDatabase> {
    if (this.closed || this.dbName === undefined) throw new Error(CLOSED);
    if (!this.db) {
      try {
        this.db = await this.connect(this.dbName);
      } catch {
        throw new Error(CLOSED);
      }
    }
    return this.db;
  }

  close(): Promise<void> {
    return this.queue.run(async () => {
      this.closed = true;
      this.db?.close();
      this.db = undefined;
    });
  }

  destroy(): Promise<void> {
    return this.queue.run(async () => {
      const dbName = this.dbName;
      this.closed = true;
      this.db?.close();
      this.db = undefined;
      if (dbName !== undefined) await request(this.factory.deleteDatabase(dbName));
    });
  }

  tx<T>(write: boolean, fn: (view: TxView) => Promise<T>): Promise<T> {
    return this.queue.run(async () => {
      const db = await this.live();
      const txn = db.transaction(STORES, write ? "readwrite" : "readonly");
      const done = new Promise<void>((resolve, reject) => {
        txn.oncomplete = () => resolve();
        txn.onerror = () => reject(txn.error ?? new Error(ABORTED));
        txn.onabort = () => reject(txn.error ?? new Error(ABORTED));
      });
      done.catch(() => undefined);
      let result: T;
      try {
        result = await fn(view(txn));
      } catch (err) {
        try {
          txn.abort();
        } catch {
          // Already finished or aborted by a failed request.
        }
        throw err;
      }
      await done;
      return result;
    });
  }
}

function view(txn: IDBTransaction): TxView {
  const docs = txn.objectStore("docs");
  const ix = txn.objectStore("ix");
  const meta = txn.objectStore("meta");
  const blobs = txn.objectStore("blobs");
  const record = (r: DocRow): StoredRecord => ({ id: r.id, seq: r.seq, v: r.v, doc: r.doc });
  return {
    get: async (c, id) => {
      const r = (await request(docs.get([c, id]))) as DocRow | undefined;
      return r ? record(r) : undefined;
    },
    // Every request is issued at once; the transaction answers them in order.
    getMany: async (c, ids) => {
      const rows = await Promise.all(
        [...new Set(ids)].map((id) => request(docs.get([c, id])) as Promise<DocRow | undefined>),
      );
      return rows.filter((r): r is DocRow => r !== undefined).map(record);
    },
    put: async (c, r) => {
      await request(docs.put({ c, id: r.id, seq: r.seq, v: r.v, doc: r.doc }));
    },
    delete: async (c, id) => {
      await request(docs.delete([c, id]));
    },
    all: async (c) => ((await request(docs.getAll(within(c)))) as DocRow[]).map(record),
    // IndexedDB cannot look inside the documents: every record goes to the caller's test.
    scan: async (c) => ((await request(docs.getAll(within(c)))) as DocRow[]).map(record),
    clear: async (c) => {
      await request(docs.delete(within(c)));
    },
    ixAdd: async (c, f, k, id) => {
      await request(ix.put({ c, f, k, id }));
    },
    ixRemove: async (c, f, k, id) => {
      await request(ix.delete([c, f, k, id]));
    },
    ixRange: async (c, f, lo, hi) => {
      if (!(lo < hi)) return [];
      const keys = await request(
        ix.getAllKeys(IDBKeyRange.bound([c, f, lo], [c, f, hi], false, true)),
      );
      return keys.map((key) => (key as string[])[3]!);
    },
    ixRecords: async (c, f, lo, hi) => {
      if (!(lo < hi)) return [];
      const keys = await request(
        ix.getAllKeys(IDBKeyRange.bound([c, f, lo], [c, f, hi], false, true)),
      );
      const ids = [...new Set(keys.map((key) => (key as string[])[3]!))];
      const rows = await Promise.all(
        ids.map((id) => request(docs.get([c, id])) as Promise<DocRow | undefined>),
      );
      return rows.filter((r): r is DocRow => r !== undefined).map(record);
    },
    ixCount: async (c, f, lo, hi) => {
      if (!(lo < hi)) return 0;
      const keys = await request(
        ix.getAllKeys(IDBKeyRange.bound([c, f, lo], [c, f, hi], false, true)),
      );
      return new Set(keys.map((key) => (key as string[])[3]!)).size;
    },
    ixClear: async (c, f) => {
      await request(ix.delete(f === undefined ? within(c) : within(c, f)));
    },
    getMeta: async (k) => ((await request(meta.get(k))) as { v: unknown } | undefined)?.v,
    setMeta: async (k, v) => {
      await request(meta.put({ k, v: v ?? null }));
    },
    putBlob: async (ref, type, bytes) => {
      await request(blobs.put({ ref, type, data: new Uint8Array(bytes) }));
    },
    getBlob: async (ref): Promise<BlobRecord | undefined> => {
      const r = (await request(blobs.get(ref))) as
        { type: string; data: Uint8Array | null } | undefined;
      if (!r) return undefined;
      return { type: r.type, data: r.data ? new Uint8Array(r.data) : new Uint8Array(0) };
    },
    deleteBlob: async (ref) => {
      const n = await request(blobs.count(ref));
      if (n === 0) return false;
      await request(blobs.delete(ref));
      return true;
    },
  };
}
