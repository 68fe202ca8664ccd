// Search: the checked body, candidates by the plan, filter, cursor, order, `per`, page and projection.

import { canonicalJson, canonicalNumber, compareStrings } from "./canonical";
import { decodeCursor, encodeCursor, queryHash, type Position, type SortKey } from "./cursor";
import { NdbError } from "./errors";
import {
  checkedPath,
  collectionContext,
  compileFilter,
  isPlainObject,
  type Doc,
  type Predicate,
} from "./filter";
import { elementValues, getField, setOwn } from "./paths";
import { choosePlan, readCandidates } from "./plan";
import type { StoredRecord, TxView } from "./store";
import { Kind, compareValues, kindOf, parseTime, timeText } from "./values";

export interface SearchBody {
  query?: Doc;
  fields?: string[];
  sort?: Record<string, 1 | -1>;
  limit?: number;
  skip?: number;
  after?: string;
  count?: boolean;
  snapshot?: boolean;
  explain?: boolean;
  versions?: boolean;
  per?: { field: string; limit: number };
}

export interface SearchResult {
  rows: Doc[];
  total: number;
  next: string;
}

/** What a search needs to know of its collection. */
export interface SearchTarget {
  readonly name: string;
  readonly indexFields: string[];
  readonly timeField?: string;
  readonly expiresField?: string;
  /** The test of documents expired at an instant, or null when the collection has no expiry rule. */
  expiredAt(nowMs: number): Predicate | null;
}

interface CheckedBody {
  query: unknown;
  fields?: string[][];
  sort: CheckedSort;
  limit: number;
  skip: number;
  after: string;
  versions: boolean;
  per?: { parts: string[]; limit: number; isId: boolean };
}

const KEYS = new Set([
  "query",
  "fields",
  "sort",
  "limit",
  "skip",
  "after",
  "count",
  "snapshot",
  "explain",
  "versions",
  "per",
]);

const invalid = (text: string) => new NdbError("invalid_query", text);
const isCount = (v: unknown) => typeof v === "number" && Number.isInteger(v) && v >= 0;

/** Sort keys with their split paths, in the order given. */
export type CheckedSort = (SortKey & { parts: string[] })[];

/** Checks a sort object: every path valid and every direction 1 or -1. */
export function checkSort(given: unknown): CheckedSort {
  if (!isPlainObject(given)) throw invalid("sort must be an object");
  return Object.entries(given).map(([path, dir]) => {
    if (dir !== 1 && dir !== -1) throw invalid(`sort "${path}" must be 1 or -1`);
    return { path, dir, parts: checkedPath(path) };
  });
}

function checkBody(given: unknown): CheckedBody {
  const body = given ?? {};
  if (!isPlainObject(body)) throw invalid("body is not a JSON object");
  for (const key of Object.keys(body)) if (!KEYS.has(key)) throw invalid(`unknown key "${key}"`);
  if (body.query !== undefined && !isPlainObject(body.query)) {
    throw invalid("query must be an object");
  }
  const sort = body.sort === undefined ? [] : checkSort(body.sort);
  for (const key of ["limit", "skip"] as const) {
    if (body[key] !== undefined && !isCount(body[key])) {
      throw invalid(`${key} must be a non-negative integer`);
    }
  }
  for (const key of ["count", "snapshot", "explain", "versions"] as const) {
    if (body[key] !== undefined && typeof body[key] !== "boolean") {
      throw invalid(`${key} must be a boolean`);
    }
  }
  if (body.after !== undefined && typeof body.after !== "string") {
    throw invalid("after must be a string");
  }
  const limit = (body.limit as number | undefined) ?? 0;
  const skip = (body.skip as number | undefined) ?? 0;
  const after = (body.after as string | undefined) ?? "";
  let per: CheckedBody["per"];
  if (body.per !== undefined) {
    const p = body.per;
    if (
      !isPlainObject(p) ||
      typeof p.field !== "string" ||
      typeof p.limit !== "number" ||
      !Number.isInteger(p.limit) ||
      p.limit < 1
    ) {
      throw invalid('per must be {"field": "<path>", "limit": <n ≥ 1>}');
    }
    if (limit > 0 || skip > 0 || after !== "" || body.snapshot === true) {
      throw invalid(
        "per does not go with limit, skip, after or snapshot: it gives the first per.limit rows of each value",
      );
    }
    per = { parts: checkedPath(p.field), limit: p.limit, isId: p.field === "_id" };
  }
  let fields: string[][] | undefined;
  if (body.fields !== undefined) {
    if (!Array.isArray(body.fields) || !body.fields.every((f) => typeof f === "string")) {
      throw invalid("fields must be an array of strings");
    }
    fields = (body.fields as string[]).map(checkedPath);
  }
  return {
    query: body.query,
    fields,
    sort,
    limit,
    skip,
    after,
    versions: body.versions === true,
    per,
  };
}

// A sort key's value of a document: the smallest of its values ascending, the largest descending.
export function sortValue(doc: Doc, key: SortKey & { parts: string[] }): unknown {
  const isId = key.path === "_id";
  let best: unknown = undefined;
  let any = false;
  for (const v of elementValues(doc, key.parts)) {
    if (!any || compareValues(v, best, isId) * key.dir < 0) best = v;
    any = true;
  }
  return best;
}

export function comparator(sort: readonly SortKey[]): (a: Position, b: Position) => number {
  return (a, b) => {
    for (let i = 0; i < sort.length; i++) {
      const key = sort[i]!;
      const c = compareValues(a.values[i], b.values[i], key.path === "_id") * key.dir;
      if (c !== 0) return c;
    }
    if (sort.length) return compareStrings(a.id, b.id) * sort[sort.length - 1]!.dir;
    return a.seq - b.seq;
  };
}

// The value counts of `per` key on kind and value.
export function perKey(v: unknown, isId: boolean): string {
  const kind = kindOf(v, isId);
  switch (kind) {
    case Kind.number:
      return `${kind}:${canonicalNumber(v as number)}`;
    case Kind.time:
      return `${kind}:${timeText(parseTime(v as string)!)}`;
    case Kind.string:
      return `${kind}:${v as string}`;
    default:
      return `${kind}:${canonicalJson(v)}`;
  }
}

// Copies only the listed paths, through nested objects (never arrays).
export function project(doc: Doc, fields: string[][]): Doc {
  const out: Doc = {};
  for (const parts of fields) {
    const found = getField(doc, parts);
    if (!found.exists) continue;
    let target = out;
    for (const name of parts.slice(0, -1)) {
      if (!Object.prototype.hasOwnProperty.call(target, name) || !isPlainObject(target[name])) {
        setOwn(target, name, {});
      }
      target = target[name] as Doc;
    }
    setOwn(target, parts[parts.length - 1]!, structuredClone(found.value));
  }
  return out;
}

/** One search inside an open transaction; `clock` is the database's clock in milliseconds. */
export async function runSearch(
  view: TxView,
  target: SearchTarget,
  given: unknown,
  clock: () => number,
): Promise<SearchResult> {
  const body = checkBody(given);
  const hash = queryHash(body.query, body.sort);
  const cursor = body.after ? decodeCursor(body.after, hash, body.sort.length) : undefined;
  let nowMs = cursor?.t;
  const now = () => (nowMs ??= clock());
  const filter = compileFilter(body.query, collectionContext(target, now));
  const expired = target.expiredAt(now());
  const plan = choosePlan(filter.plan, target.indexFields);
  const order = comparator(body.sort);
  let rows: { record: StoredRecord; pos: Position }[] = [];
  for (const record of await readCandidates(view, target.name, plan, filter.plan)) {
    if (!filter.match(record.doc) || expired?.(record.doc)) continue;
    const pos: Position = {
      values: body.sort.map((key) => sortValue(record.doc, key)),
      id: record.id,
      seq: record.seq,
    };
    if (cursor && order(pos, cursor) <= 0) continue;
    rows.push({ record, pos });
  }
  rows.sort((a, b) => order(a.pos, b.pos));
  if (body.per) {
    const { parts, limit, isId } = body.per;
    const counts = new Map<string, number>();
    rows = rows.filter(({ record }) => {
      const keys = [...new Set(elementValues(record.doc, parts).map((v) => perKey(v, isId)))];
      const open = keys.filter((k) => (counts.get(k) ?? 0) < limit);
      for (const k of open) counts.set(k, (counts.get(k) ?? 0) + 1);
      return open.length > 0;
    });
  }
  const total = rows.length;
  let page = rows.slice(body.skip);
  let next = "";
  if (body.limit > 0 && page.length > body.limit) {
    page = page.slice(0, body.limit);
    next = encodeCursor(page[page.length - 1]!.pos, body.sort, hash, now());
  }
  return {
    rows: page.map(({ record }) => {
      const doc = body.fields ? project(record.doc, body.fields) : record.doc;
      return body.versions ? { _v: record.v, ...doc } : { ...doc };
    }),
    total,
    next,
  };
}
