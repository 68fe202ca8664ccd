// Counting from the index entries alone, for the filters whose answer they give exactly.

import { indexKey } from "./keys";
import { Kind, kindOf } from "./values";

/** A half-open key range of one single-path index spec. */
export interface KeyRange {
  spec: string;
  lo: string;
  hi: string;
}

const BOUNDS = new Set(["$gt", "$gte", "$lt", "$lte"]);

/**
 * The exact key range of a filter of one condition, {field: {op: value}} with one bound on a
 * number or a time, over a single-path index spec; null for every other filter. One bound only:
 * with two, an array field matches when different elements meet each bound, which one key
 * range cannot tell.
 */
export function exactKeyRange(filter: unknown, specs: readonly string[]): KeyRange | null {
  if (filter === null || typeof filter !== "object" || Array.isArray(filter)) return null;
  const entries = Object.entries(filter);
  if (entries.length !== 1) return null;
  const [field, cond] = entries[0]!;
  if (field === "_id" || field.includes(",") || !specs.includes(field)) return null;
  if (cond === null || typeof cond !== "object" || Array.isArray(cond)) return null;
  const ops = Object.entries(cond);
  if (ops.length !== 1) return null;
  const [op, value] = ops[0]!;
  if (!BOUNDS.has(op)) return null;
  const kind = kindOf(value);
  if (kind !== Kind.number && kind !== Kind.time) return null;
  if (typeof value === "number" && Number.isNaN(value)) return null;
  const k = indexKey(value)!;
  // Keys of one kind start with the kind's digit, and the next key after k is k + "\u0000".
  const first = String(kind);
  const end = String(kind + 1);
  switch (op) {
    case "$gt":
      return { spec: field, lo: k + "\u0000", hi: end };
    case "$gte":
      return { spec: field, lo: k, hi: end };
    case "$lt":
      return { spec: field, lo: first, hi: k };
    default:
      return { spec: field, lo: first, hi: k + "\u0000" };
  }
}
