// A named collection of documents: its definition, reads by id, and the save step of writes.

import { holdsLoneSurrogate } from "./canonical";
import { exactKeyRange } from "./count";
import { NdbError } from "./errors";
import { definesExpiry, expiredTest, expiryTime, sweepCollection } from "./expiry";
import { watchCollection } from "./live";
import { readPipeline, type PipelineBody } from "./pipeline";
import type { Predicate } from "./filter";
import { docKeys, specPaths } from "./keys";
import { NdbQuery } from "./query";
import { runSearch, type SearchBody, type SearchResult } from "./search";
import type { StoredRecord, TxView } from "./store";
import {
  change,
  checkLayout,
  checkUnique,
  deleteByFilter,
  deleteById,
  inWrite,
  stampExpiry,
  truncate,
  updateByFilter,
  updateById,
  type DeleteResult,
  type UpdateOptions,
  type UpdateResult,
} from "./writes";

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
  now(): number;
  /** Sweeps an expiring collection now and then every sweep period. */
  registerSweep(coll: NdbCollection): void;
  /** Adds a listener of this collection's change events; gives the function that removes it. */
  listen(coll: string, callback: (event: NdbChange) => void): () => void;
}

/** Options of insert, upsert and upsertAll. */
export interface InsertOptions {
  expireIn?: string | number;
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

/** How many objects and arrays a stored document may hold inside one another. */
export const MAX_NESTING = 100;

const invalidValue = (path: string, what: string) =>
  new NdbError("invalid_value", `field "${path}" ${what}`);

/**
 * Refuses, at any depth, binary values, "$" field names (other than "$blob"), values that JSON
 * cannot hold (NaN, infinities, lone surrogates in texts or names) and nesting deeper than
 * `MAX_NESTING`. `level` is the number of objects and arrays that hold the value in its document.
 */
export function checkFields(value: unknown, path: string, level = 0): void {
  if (typeof value === "number") {
    if (!Number.isFinite(value)) throw invalidValue(path, `holds ${value}, which JSON cannot hold`);
    return;
  }
  if (typeof value === "bigint") throw invalidValue(path, "holds a bigint, which JSON cannot hold");
  if (typeof value === "string") {
    if (holdsLoneSurrogate(value)) {
      throw invalidValue(path, "holds a lone UTF-16 surrogate, which UTF-8 cannot hold");
    }
    return;
  }
  if (value === null || typeof value !== "object") return;
  if (isBinary(value)) {
    throw new NdbError(
      "invalid_doc",
      `field "${path}" is binary (Blob, ArrayBuffer or typed array): keep it with db.putBlob and put the reference in the document`,
    );
  }
  if (level >= MAX_NESTING) {
    throw invalidValue(path, `is nested deeper than ${MAX_NESTING} levels`);
  }
  if (Array.isArray(value)) {
    value.forEach((el, i) => checkFields(el, path ? `${path}.${i}` : String(i), level + 1));
    return;
  }
  for (const [k, v] of Object.entries(value)) {
    const p = path ? `${path}.${k}` : k;
    if (k.startsWith("$") && k !== "$blob") {
      throw new NdbError("invalid_field", `field "${p}" starts with $`);
    }
    if (holdsLoneSurrogate(k)) {
      throw invalidValue(p, "has a lone UTF-16 surrogate in its name, which UTF-8 cannot hold");
    }
    checkFields(v, p, level + 1);
  }
}

export class NdbCollection {
  private def: CollectionDefinition;
  // The index layout check, shared by the operations until `define` or `drop` forgets it.
  private layout: Promise<void> | undefined;

  constructor(
    readonly host: CollectionHost,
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
    this.layout = undefined;
  }

  get timeField(): string | undefined {
    return this.def.time || undefined;
  }

  get expiresField(): string | undefined {
    return this.def.expiresField || undefined;
  }

  /** Waits for the index entries to match the definition; a failed check is retried next time. */
  ready(): Promise<void> {
    this.layout ??= checkLayout(this).then(
      () => {
        if (definesExpiry(this.def)) this.host.registerSweep(this);
      },
      (err: unknown) => {
        this.layout = undefined;
        throw err;
      },
    );
    return this.layout;
  }

  /** The test of documents expired at an instant, or null when the definition has no expiry rule. */
  expiredAt(nowMs: number): Predicate | null {
    return expiredTest(this.def, nowMs);
  }

  /** The expires-field value that `expireIn` gives at `nowMs`. */
  expiryFor(expireIn: string | number, nowMs: number): string {
    if (!this.expiresField) {
      throw new NdbError(
        "ttl_not_enabled",
        `expireIn needs expiresField in the definition of ${this.name}`,
      );
    }
    return expiryTime(expireIn, nowMs);
  }

  /** Calls back for the change events that concern a filter (none: every event); gives a stop function. */
  watch(filter: Doc | null | undefined, callback: (event: NdbChange) => void): () => void {
    return watchCollection(this, filter, callback);
  }

  /** Removes the expired documents now; gives how many. */
  sweep(): Promise<number> {
    return sweepCollection(this);
  }

  /** A page of documents, its total and the cursor of the next page. */
  async search(body?: SearchBody): Promise<SearchResult> {
    await this.ready();
    return this.host.tx(false, (view) => runSearch(view, this, body, () => this.host.now()));
  }

  /** Runs a pipeline of stages with paging options ({limit, skip, after, count, explain}). */
  aggregate(
    pipeline: unknown[],
    options: Omit<PipelineBody, "pipeline"> = {},
  ): Promise<SearchResult> {
    return this.aggregateBody({ ...options, pipeline });
  }

  /** Checks a pipeline body, then runs it in one read-only transaction. */
  async aggregateBody(body: unknown): Promise<SearchResult> {
    const run = readPipeline(this, body);
    await this.ready();
    let at: number | undefined;
    return this.host.tx(false, (view) => run(view, () => (at ??= this.host.now())));
  }

  /** The number of live documents matching a filter; from the index entries alone when they tell it. */
  async count(filter?: Record<string, unknown>): Promise<number> {
    const range = definesExpiry(this.def) ? null : exactKeyRange(filter, this.indexFields);
    if (range) {
      await this.ready();
      return this.host.tx(false, (view) => view.ixCount(this.name, range.spec, range.lo, range.hi));
    }
    return (await this.search({ query: filter, count: true, limit: 1 })).total;
  }

  async update(id: string, update: unknown, options?: UpdateOptions): Promise<UpdateResult> {
    this.checkExpireIn(options);
    return updateById(this, id, update, options);
  }

  /** Changes the first selected document, or every one with `many` ({matched, modified}). */
  async updateBy(filter: unknown, update: unknown, options?: UpdateOptions): Promise<UpdateResult> {
    this.checkExpireIn(options);
    return updateByFilter(this, filter, update, options);
  }

  // A bad `expireIn` fails the update whether or not it selects anything.
  private checkExpireIn(options: UpdateOptions | undefined): void {
    if (options?.expireIn !== undefined) this.expiryFor(options.expireIn, this.host.now());
  }

  delete(id: string): Promise<DeleteResult> {
    return deleteById(this, id);
  }

  deleteBy(filter: unknown, options?: { many?: boolean }): Promise<DeleteResult> {
    return deleteByFilter(this, filter, options);
  }

  /** Removes every document and index entry; the insertion counter goes on. */
  truncate(): Promise<void> {
    return truncate(this, false);
  }

  /** As truncate, and forgets the insertion counter and the index layout. */
  async drop(): Promise<void> {
    await truncate(this, true);
    this.layout = undefined;
  }

  /** A query builder with one step applied. */
  query(filter: Doc): NdbQuery {
    return new NdbQuery(this).query(filter);
  }

  not(filter: Doc): NdbQuery {
    return new NdbQuery(this).not(filter);
  }

  or(...filters: Doc[]): NdbQuery {
    return new NdbQuery(this).or(...filters);
  }

  sort(spec: Record<string, 1 | -1>): NdbQuery {
    return new NdbQuery(this).sort(spec);
  }

  limit(n: number): NdbQuery {
    return new NdbQuery(this).limit(n);
  }

  skip(n: number): NdbQuery {
    return new NdbQuery(this).skip(n);
  }

  page(p: number, size: number): NdbQuery {
    return new NdbQuery(this).page(p, size);
  }

  after(cursor: string): NdbQuery {
    return new NdbQuery(this).after(cursor);
  }

  fields(...paths: string[]): NdbQuery {
    return new NdbQuery(this).fields(...paths);
  }

  all(): Promise<Doc[]> {
    return new NdbQuery(this).all();
  }

  first(): Promise<Doc | null> {
    return new NdbQuery(this).first();
  }

  last(): Promise<Doc | null> {
    return new NdbQuery(this).last();
  }

  each(): AsyncGenerator<Doc> {
    return new NdbQuery(this).each();
  }

  /** `indexes` then `unique`, without duplicates and without "_id" (the primary key). */
  get indexFields(): string[] {
    const all = [...(this.def.indexes ?? []), ...(this.def.unique ?? [])];
    return [...new Set(all)].filter((f) => f !== "_id");
  }

  /** The document with `_v`, or null. */
  async get(id: string): Promise<Doc | null> {
    await this.ready();
    // Writes refuse such ids, so none is stored (and the shell's bridge could not carry it).
    if (typeof id === "string" && holdsLoneSurrogate(id)) return null;
    const record = await this.host.tx(false, (view) => view.get(this.name, id));
    if (!record || this.expiredAt(this.host.now())?.(record.doc)) return null;
    return withVersion(record);
  }

  /** Stores new documents; an existing `_id` fails the whole call. */
  insert(doc: Doc, options?: InsertOptions): Promise<WriteResult>;
  insert(docs: Doc[], options?: InsertOptions): Promise<WriteResult[]>;
  async insert(docs: Doc | Doc[], options?: InsertOptions): Promise<WriteResult | WriteResult[]> {
    const many = Array.isArray(docs);
    const results = await this.writeEach(many ? docs : [docs], false, options);
    return many ? results : results[0]!;
  }

  /** Stores a document, laid field by field over a stored one of the same `_id`. */
  async upsert(doc: Doc, options?: InsertOptions): Promise<WriteResult> {
    return (await this.writeEach([doc], true, options))[0]!;
  }

  /** Upserts every document of the list in one transaction. */
  upsertAll(docs: Doc[], options?: InsertOptions): Promise<WriteResult[]> {
    return this.writeEach(docs, true, options);
  }

  private async writeEach(
    docs: Doc[],
    merge: boolean,
    options: InsertOptions = {},
  ): Promise<WriteResult[]> {
    if (!Array.isArray(docs) || docs.length === 0)
      throw new NdbError("invalid_request", "docs needs at least one document");
    await this.ready();
    return inWrite(this, async (w) => {
      const out: WriteResult[] = [];
      const prepared = docs.map((given) => {
        const doc = this.prepare(given);
        stampExpiry(this, doc, options.expireIn);
        return doc;
      });
      // The stored documents of every id in one read; a later doc of the same id sees the earlier.
      const stored = new Map<string, StoredRecord>();
      const ids = prepared.map((doc) => doc._id as string);
      for (const r of await w.view.getMany(this.name, ids)) stored.set(r.id, r);
      for (const doc of prepared) {
        const id = doc._id as string;
        const old = stored.get(id);
        if (old && !merge) throw new NdbError("duplicate_id", `_id "${id}" exists`);
        const next = old ? { ...old.doc, ...doc } : doc;
        const saved = await this.save(w.view, w.counter, old, next);
        stored.set(id, saved);
        w.events.push(change(this, old ? "update" : "insert", saved));
        out.push({ _id: id, _v: saved.v });
      }
      return out;
    });
  }

  // Checks a document to be stored and gives its stored form: a JSON copy without `_v`, with an `_id`.
  prepare(given: unknown): Doc {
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
    await checkUnique(this, view, doc);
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
