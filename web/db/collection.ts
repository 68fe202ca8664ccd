// A named collection of documents: its definition, reads by id, and the save step of writes.

import { NdbError } from "./errors";
import { docKeys, specPaths } from "./keys";
import type { StoredRecord, TxView } from "./store";

export type Doc = Record<string, unknown>;

export interface CollectionDefinition {
  indexes?: string[];
  unique?: string[];
  time?: string;
  ttl?: string | number;
  retention?: string | number;
  expiresField?: string;
}

/** A change made by a write, handed to listeners after its transaction commits. */
export interface NdbChange {
  op: "insert" | "update" | "delete" | "truncate";
  coll: string;
  _id?: string;
  _v?: number;
  doc?: Doc;
}

export interface WriteResult {
  _id: string;
  _v: number;
}

/** What a collection needs from its database. */
export interface CollectionHost {
  tx<T>(write: boolean, fn: (view: TxView) => Promise<T>): Promise<T>;
  write<T>(fn: (view: TxView, events: NdbChange[]) => Promise<T>): Promise<T>;
  newID(): string;
}

/** A stored document as read: `_v` first, then its fields. */
export function withVersion(record: StoredRecord): Doc {
  return { _v: record.v, ...record.doc };
}

function isBinary(v: unknown): boolean {
  return (
    v instanceof ArrayBuffer ||
    ArrayBuffer.isView(v) ||
    (typeof Blob !== "undefined" && v instanceof Blob)
  );
}

// Refuses binary values and "$" field names (other than "$blob") at any depth.
export function checkFields(value: unknown, path: string): void {
  if (isBinary(value)) {
    throw new NdbError(
      "invalid_doc",
      `field "${path}" is binary (Blob, ArrayBuffer or typed array): keep it with db.putBlob and put the reference in the document`,
    );
  }
  if (Array.isArray(value)) {
    value.forEach((el, i) => checkFields(el, path ? `${path}.${i}` : String(i)));
    return;
  }
  if (value !== null && typeof value === "object") {
    for (const [k, v] of Object.entries(value)) {
      const p = path ? `${path}.${k}` : k;
      if (k.startsWith("$") && k !== "$blob") {
        throw new NdbError("invalid_field", `field "${p}" starts with $`);
      }
      checkFields(v, p);
    }
  }
}

export class NdbCollection {
  private def: CollectionDefinition;

  constructor(
    private readonly host: CollectionHost,
    readonly name: string,
    definition: CollectionDefinition = {},
  ) {
    this.def = definition;
    this.indexFields.forEach(specPaths);
  }

  get definition(): CollectionDefinition {
    return this.def;
  }

  /** Replaces the definition. */
  define(definition: CollectionDefinition): void {
    this.def = definition;
    this.indexFields.forEach(specPaths);
  }

  /** `indexes` then `unique`, without duplicates and without "_id" (the primary key). */
  get indexFields(): string[] {
    const all = [...(this.def.indexes ?? []), ...(this.def.unique ?? [])];
    return [...new Set(all)].filter((f) => f !== "_id");
  }

  /** The document with `_v`, or null. */
  async get(id: string): Promise<Doc | null> {
    const record = await this.host.tx(false, (view) => view.get(this.name, id));
    return record ? withVersion(record) : null;
  }

  /** Stores new documents; an existing `_id` fails the whole call. */
  insert(doc: Doc): Promise<WriteResult>;
  insert(docs: Doc[]): Promise<WriteResult[]>;
  async insert(docs: Doc | Doc[]): Promise<WriteResult | WriteResult[]> {
    const many = Array.isArray(docs);
    const results = await this.writeEach(many ? docs : [docs], false);
    return many ? results : results[0]!;
  }

  /** Stores a document, laid field by field over a stored one of the same `_id`. */
  async upsert(doc: Doc): Promise<WriteResult> {
    return (await this.writeEach([doc], true))[0]!;
  }

  private async writeEach(docs: Doc[], merge: boolean): Promise<WriteResult[]> {
    if (docs.length === 0)
      throw new NdbError("invalid_request", "docs needs at least one document");
    return this.host.write(async (view, events) => {
      const counter = new SeqCounter(view, this.name);
      const out: WriteResult[] = [];
      for (const given of docs) {
        const doc = this.prepare(given);
        const id = doc._id as string;
        const old = await view.get(this.name, id);
        if (old && !merge) throw new NdbError("duplicate_id", `_id "${id}" exists`);
        const next = old ? { ...old.doc, ...doc } : doc;
        const saved = await this.save(view, counter, old, next);
        events.push({
          op: old ? "update" : "insert",
          coll: this.name,
          _id: id,
          _v: saved.v,
          doc: withVersion(saved),
        });
        out.push({ _id: id, _v: saved.v });
      }
      await counter.flush();
      return out;
    });
  }

  // Checks a document to be stored and gives its stored form: a JSON copy without `_v`, with an `_id`.
  private prepare(given: unknown): Doc {
    if (given === null || typeof given !== "object" || Array.isArray(given)) {
      throw new NdbError("invalid_doc", "a document must be an object");
    }
    checkFields(given, "");
    const doc = JSON.parse(JSON.stringify(given)) as Doc;
    delete doc._v;
    if (!("_id" in doc)) doc._id = this.host.newID();
    if (typeof doc._id !== "string" || doc._id === "") {
      throw new NdbError("invalid_id", 'field "_id" must be a non-empty string');
    }
    return doc;
  }

  /** The save step: index entries of the old keys out, of the new keys in, then the record. */
  async save(
    view: TxView,
    counter: SeqCounter,
    old: StoredRecord | undefined,
    doc: Doc,
  ): Promise<StoredRecord> {
    const id = doc._id as string;
    for (const f of this.indexFields) {
      if (old) for (const k of docKeys(old.doc, f)) await view.ixRemove(this.name, f, k, id);
      for (const k of docKeys(doc, f)) await view.ixAdd(this.name, f, k, id);
    }
    const record: StoredRecord = {
      id,
      seq: old ? old.seq : await counter.next(),
      v: old ? old.v + 1 : 1,
      doc,
    };
    await view.put(this.name, record);
    return record;
  }
}

/** The insertion counter of one collection within one transaction, written back by `flush`. */
export class SeqCounter {
  private last: number | undefined;
  private used = false;

  constructor(
    private readonly view: TxView,
    private readonly coll: string,
  ) {}

  async next(): Promise<number> {
    if (this.last === undefined)
      this.last = Number((await this.view.getMeta(`seq:${this.coll}`)) ?? 0);
    this.used = true;
    this.last += 1;
    return this.last;
  }

  async flush(): Promise<void> {
    if (this.used) await this.view.setMeta(`seq:${this.coll}`, this.last);
  }
}
