// Writes that select or change stored documents: update, updateBy, delete, deleteBy, truncate,
// drop; the unique check and the index layout check of the save step.

import { holdsLoneSurrogate } from "./canonical";
import { SeqCounter, withVersion, type NdbChange, type NdbCollection } from "./collection";
import { NdbError } from "./errors";
import {
  collectionContext,
  compileFilter,
  isPlainObject,
  type CompiledFilter,
  type Doc,
  type FilterContext,
  type Predicate,
} from "./filter";
import { countsForUnique, docKeys, specPaths } from "./keys";
import { elementValues, getField, splitPath } from "./paths";
import { choosePlan, hasIndexedCondition, readCandidates } from "./plan";
import type { StoredRecord, TxView } from "./store";
import { applyUpdate, checkUpdate, isWriteOperator, setPath, type CheckedUpdate } from "./update";

export interface UpdateOptions {
  /** A filter the stored document, with its `_v` as a field, must match (update by id). */
  guard?: Doc;
  /** Create the document when nothing is selected. */
  upsert?: boolean;
  /** Act on every selected document (updateBy, deleteBy). */
  many?: boolean;
  /** Give the written documents an expiry time. */
  expireIn?: string | number;
}

export interface UpdateResult {
  matched: number;
  modified: number;
  doc?: Doc;
}

export interface DeleteResult {
  deleted: number;
}

const LOGICAL = new Set(["$and", "$or", "$nor", "$not"]);

// The filter context of one operation: the collection's time fields and one clock reading.
function contextOf(coll: NdbCollection): FilterContext {
  let at: number | undefined;
  return collectionContext(coll, () => (at ??= coll.host.now()));
}

/** Checks a filter that selects documents (or a guard) and compiles it. */
function checkSelection(filter: unknown, ctx: FilterContext): CompiledFilter {
  if (!isPlainObject(filter) || Object.keys(filter).length === 0) {
    throw new NdbError("empty_filter", "the query must not be empty");
  }
  for (const key of Object.keys(filter)) {
    if (isWriteOperator(key)) {
      throw new NdbError(
        "unknown_operator",
        `${key} is a write operator; it goes in update, not in query`,
      );
    }
    if (key.startsWith("$") && !LOGICAL.has(key)) {
      throw new NdbError("unknown_operator", `${key} is not a filter operator`);
    }
  }
  return compileFilter(filter, ctx);
}

// Whether a filter names `_id` at its top level or inside its logical operators.
function namesId(filter: unknown): boolean {
  if (!isPlainObject(filter)) return false;
  return Object.entries(filter).some(([key, value]) => {
    if (key === "_id") return true;
    if (key === "$not") return namesId(value);
    return LOGICAL.has(key) && Array.isArray(value) && value.some(namesId);
  });
}

/** The unique check of the save step: no other document may hold a counted key of a unique spec. */
export async function checkUnique(coll: NdbCollection, view: TxView, doc: Doc): Promise<void> {
  const id = doc._id as string;
  for (const spec of new Set(coll.definition.unique ?? [])) {
    if (spec === "_id") continue;
    for (const key of docKeys(doc, spec)) {
      if (!countsForUnique(key)) continue;
      const other = (await view.ixRange(coll.name, spec, key, `${key}\u0000`)).find(
        (x) => x !== id,
      );
      if (other === undefined) continue;
      const values = specPaths(spec).map((parts) => {
        const v = elementValues(doc, parts)[0];
        return typeof v === "string" ? v : JSON.stringify(v);
      });
      throw new NdbError("unique_violation", `${spec}=${values.join(",")} is used by ${other}`);
    }
  }
}

interface Layout {
  fields: string[];
  time: string;
  expires: string;
  /** The encoding of composite keys; entries built under another one are rebuilt. */
  keys?: number;
}

// 2: string parts escape the separator.
const COMPOSITE_KEYS = 2;

/** Brings the stored index entries in line with the definition, rebuilding only what changed. */
export async function checkLayout(coll: NdbCollection): Promise<void> {
  const name = coll.name;
  await coll.host.tx(true, async (view) => {
    const raw = await view.getMeta(`ix:${name}`);
    const stored = isPlainObject(raw) ? (raw as Partial<Layout>) : undefined;
    const next: Layout = {
      fields: coll.indexFields,
      time: coll.timeField ?? "",
      expires: coll.expiresField ?? "",
    };
    if (next.fields.some((spec) => spec.includes(","))) next.keys = COMPOSITE_KEYS;
    const storedFields = Array.isArray(stored?.fields) ? stored.fields : [];
    const sameRules = stored?.time === next.time && stored?.expires === next.expires;
    const sameKeys = stored?.keys === COMPOSITE_KEYS;
    const valid = new Set(
      sameRules ? storedFields.filter((spec) => sameKeys || !spec.includes(",")) : [],
    );
    for (const spec of storedFields) {
      if (!next.fields.includes(spec) || !valid.has(spec)) await view.ixClear(name, spec);
    }
    const build = next.fields.filter((spec) => !valid.has(spec));
    if (build.length) {
      const records = await view.all(name);
      for (const spec of build) {
        await view.ixClear(name, spec);
        for (const r of records)
          for (const k of docKeys(r.doc, spec)) await view.ixAdd(name, spec, k, r.id);
      }
    }
    if (!stored || JSON.stringify(stored) !== JSON.stringify(next)) {
      await view.setMeta(`ix:${name}`, next);
    }
  });
}

/** Sets the expires field that `expireIn` gives; true when it changed. */
export function stampExpiry(
  coll: NdbCollection,
  doc: Doc,
  expireIn: UpdateOptions["expireIn"],
): boolean {
  if (expireIn === undefined) return false;
  const value = coll.expiryFor(expireIn, coll.host.now());
  const path = coll.expiresField!;
  const parts = splitPath(path)!;
  const cur = getField(doc, parts);
  if (cur.exists && cur.value === value) return false;
  setPath(doc, path, parts, value);
  return true;
}

// One write transaction's shared parts.
export interface WriteTx {
  view: TxView;
  counter: SeqCounter;
  events: NdbChange[];
}

/** The change event of a saved or removed record. */
export function change(coll: NdbCollection, op: NdbChange["op"], record: StoredRecord): NdbChange {
  return { op, coll: coll.name, _id: record.id, _v: record.v, doc: withVersion(record) };
}

async function applyTo(
  coll: NdbCollection,
  w: WriteTx,
  record: StoredRecord,
  update: CheckedUpdate,
  options: UpdateOptions,
): Promise<UpdateResult> {
  const doc = structuredClone(record.doc);
  let changed = applyUpdate(doc, update, false);
  if (stampExpiry(coll, doc, options.expireIn)) changed = true;
  if (!changed) return { matched: 1, modified: 0, doc: withVersion(record) };
  const saved = await coll.save(w.view, w.counter, record, doc);
  w.events.push(change(coll, "update", saved));
  return { matched: 1, modified: 1, doc: withVersion(saved) };
}

async function create(
  coll: NdbCollection,
  w: WriteTx,
  seed: Doc,
  update: CheckedUpdate,
  options: UpdateOptions,
): Promise<UpdateResult> {
  const doc = coll.prepare(seed);
  applyUpdate(doc, update, true);
  stampExpiry(coll, doc, options.expireIn);
  const old = await w.view.get(coll.name, doc._id as string);
  const saved = await coll.save(w.view, w.counter, old, doc);
  w.events.push(change(coll, old ? "update" : "insert", saved));
  return { matched: 0, modified: 1, doc: withVersion(saved) };
}

/** A write transaction with the collection's insertion counter, written back before the commit. */
export function inWrite<T>(coll: NdbCollection, fn: (w: WriteTx) => Promise<T>): Promise<T> {
  return coll.host.write(async (view, events) => {
    const counter = new SeqCounter(view, coll.name);
    const result = await fn({ view, counter, events });
    await counter.flush();
    return result;
  });
}

// The live documents a checked filter selects, in insertion order.
async function select(
  coll: NdbCollection,
  view: TxView,
  filter: CompiledFilter,
  ctx: FilterContext,
): Promise<StoredRecord[]> {
  const expired: Predicate | null = coll.expiredAt(ctx.now());
  const plan = choosePlan(filter.plan, coll.indexFields);
  const records = await readCandidates(view, coll.name, plan, filter.plan);
  return records.filter((r) => filter.match(r.doc) && !expired?.(r.doc));
}

function checkMany(coll: NdbCollection, filter: CompiledFilter, many: boolean | undefined): void {
  if (many && !hasIndexedCondition(filter.plan, coll.indexFields)) {
    throw new NdbError("unindexed_many", "many needs _id or an indexed field in the query");
  }
}

// The plain equalities of a filter as a new document's fields (dotted paths nest).
function seedOf(filter: Doc): Doc {
  const seed: Doc = {};
  for (const [key, value] of Object.entries(filter)) {
    if (key.startsWith("$")) continue;
    if (isPlainObject(value) && Object.keys(value).some((k) => k.startsWith("$"))) continue;
    setPath(seed, key, splitPath(key)!, structuredClone(value));
  }
  return seed;
}

export async function updateById(
  coll: NdbCollection,
  id: string,
  update: unknown,
  options: UpdateOptions = {},
): Promise<UpdateResult> {
  if (typeof id !== "string" || id === "") {
    throw new NdbError("invalid_id", 'field "_id" must be a non-empty string');
  }
  const ctx = contextOf(coll);
  const checked = checkUpdate(update, ctx);
  let guard: CompiledFilter | undefined;
  if (options.guard !== undefined) {
    guard = checkSelection(options.guard, ctx);
    if (namesId(options.guard)) throw new NdbError("invalid_query", "the guard must not name _id");
  }
  await coll.ready();
  return inWrite(coll, async (w) => {
    const record = holdsLoneSurrogate(id) ? undefined : await w.view.get(coll.name, id);
    if (!record || coll.expiredAt(ctx.now())?.(record.doc)) {
      if (options.upsert) return create(coll, w, { _id: id }, checked, options);
      return { matched: 0, modified: 0 };
    }
    if (guard && !guard.match({ ...record.doc, _v: record.v })) return { matched: 0, modified: 0 };
    return applyTo(coll, w, record, checked, options);
  });
}

export async function updateByFilter(
  coll: NdbCollection,
  filter: unknown,
  update: unknown,
  options: UpdateOptions = {},
): Promise<UpdateResult> {
  const ctx = contextOf(coll);
  const selection = checkSelection(filter, ctx);
  const checked = checkUpdate(update, ctx);
  checkMany(coll, selection, options.many);
  await coll.ready();
  return inWrite(coll, async (w) => {
    const selected = await select(coll, w.view, selection, ctx);
    if (selected.length === 0) {
      if (options.upsert) {
        const created = await create(coll, w, seedOf(filter as Doc), checked, options);
        return options.many ? { matched: 0, modified: 1 } : created;
      }
      return { matched: 0, modified: 0 };
    }
    if (!options.many) return applyTo(coll, w, selected[0]!, checked, options);
    let modified = 0;
    for (const record of selected) {
      modified += (await applyTo(coll, w, record, checked, options)).modified;
    }
    return { matched: selected.length, modified };
  });
}

// Index entries first (from the stored document's keys), then the record.
export async function remove(coll: NdbCollection, w: WriteTx, record: StoredRecord): Promise<void> {
  for (const f of coll.indexFields) {
    for (const k of docKeys(record.doc, f)) await w.view.ixRemove(coll.name, f, k, record.id);
  }
  await w.view.delete(coll.name, record.id);
  w.events.push(change(coll, "delete", record));
}

export async function deleteById(coll: NdbCollection, id: string): Promise<DeleteResult> {
  await coll.ready();
  return inWrite(coll, async (w) => {
    // No stored id holds a lone surrogate (writes refuse them).
    const record = holdsLoneSurrogate(id) ? undefined : await w.view.get(coll.name, id);
    if (!record) return { deleted: 0 };
    await remove(coll, w, record);
    return { deleted: 1 };
  });
}

export async function deleteByFilter(
  coll: NdbCollection,
  filter: unknown,
  options: Pick<UpdateOptions, "many"> = {},
): Promise<DeleteResult> {
  const ctx = contextOf(coll);
  const selection = checkSelection(filter, ctx);
  checkMany(coll, selection, options.many);
  await coll.ready();
  return inWrite(coll, async (w) => {
    const selected = await select(coll, w.view, selection, ctx);
    const targets = options.many ? selected : selected.slice(0, 1);
    for (const record of targets) await remove(coll, w, record);
    return { deleted: targets.length };
  });
}

/** Removes every document and index entry; the insertion counter goes on. With `forget`, the
 * counter and the index layout are cleared too (drop). */
export async function truncate(coll: NdbCollection, forget: boolean): Promise<void> {
  if (!forget) await coll.ready();
  await coll.host.write(async (view, events) => {
    await view.clear(coll.name);
    await view.ixClear(coll.name);
    if (forget) {
      await view.setMeta(`ix:${coll.name}`, null);
      await view.setMeta(`seq:${coll.name}`, null);
    }
    events.push({ op: "truncate", coll: coll.name });
  });
}
