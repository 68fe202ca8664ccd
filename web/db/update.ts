// Update documents: the eight write operators, their checks, and applying them to a copy.

import { canonicalJson, compareStrings } from "./canonical";
import { MAX_NESTING, checkFields } from "./collection";
import { NdbError } from "./errors";
import {
  compileFilter,
  compileValueCondition,
  elementContext,
  isPlainObject,
  type Doc,
  type FilterContext,
} from "./filter";
import { getField, setOwn, splitPath } from "./paths";
import { Kind, compareValues, kindOf } from "./values";

/** The write operators, in the fixed order in which they are applied. */
export const WRITE_OPERATORS = [
  "$set",
  "$setOnInsert",
  "$unset",
  "$inc",
  "$push",
  "$pull",
  "$min",
  "$max",
] as const;
export type WriteOperator = (typeof WRITE_OPERATORS)[number];

const OPERATOR_SET = new Set<string>(WRITE_OPERATORS);
export const isWriteOperator = (key: string): key is WriteOperator => OPERATOR_SET.has(key);

interface Entry {
  op: WriteOperator;
  path: string;
  parts: string[];
  /** The checked operand: a JSON copy for $set, $setOnInsert, $push (items), $min, $max, $inc. */
  value: unknown;
  /** `$pull`: whether an element goes. */
  pull?: (el: unknown) => boolean;
}

/** A checked update document: its entries in operator order, then in path order. */
export interface CheckedUpdate {
  entries: Entry[];
}

const field = (text: string) => new NdbError("invalid_field", text);
const jsonCopy = (v: unknown): unknown => (v === undefined ? null : JSON.parse(JSON.stringify(v)));

function checkPath(op: string, path: string): string[] {
  const parts = splitPath(path);
  if (!parts) throw field(`${op}: bad field path "${path}"`);
  if (parts.some((p) => p.startsWith("$"))) throw field(`${op}: field "${path}" starts with $`);
  if (parts[0] === "_v") throw field(`${op}: _v is the document version and cannot be written`);
  if (parts[0] === "_id") throw new NdbError("immutable_id", "_id cannot change");
  return parts;
}

const LOGICAL_KEYS = ["$and", "$or", "$nor", "$not"];

function pullCondition(path: string, operand: unknown, ctx: FilterContext) {
  try {
    const keys = isPlainObject(operand) ? Object.keys(operand) : [];
    const isFilter =
      isPlainObject(operand) &&
      (keys.some((k) => LOGICAL_KEYS.includes(k)) || keys.every((k) => !k.startsWith("$")));
    if (isFilter) {
      const { match } = compileFilter(operand, elementContext(ctx, path));
      return (el: unknown) => isPlainObject(el) && match(el);
    }
    return compileValueCondition(path, operand, ctx);
  } catch (err) {
    if (err instanceof NdbError) throw field(`$pull.${path}: ${err.message}`);
    throw err;
  }
}

function checkEntry(op: WriteOperator, path: string, operand: unknown, ctx: FilterContext): Entry {
  const parts = checkPath(op, path);
  if (parts.length > MAX_NESTING) {
    throw new NdbError(
      "invalid_value",
      `field "${path}" is nested deeper than ${MAX_NESTING} levels`,
    );
  }
  // The path's names become field names of the document.
  checkFields(Object.fromEntries(parts.map((name) => [name, null])), "");
  const entry: Entry = { op, path, parts, value: undefined };
  switch (op) {
    case "$set":
    case "$setOnInsert":
      checkFields(operand, path, parts.length);
      entry.value = jsonCopy(operand);
      break;
    case "$unset":
      break;
    case "$inc":
      if (typeof operand !== "number" || !Number.isFinite(operand)) {
        throw field(`$inc.${path} needs a number`);
      }
      // -0 survives IndexedDB's copy but not JSON: both stores keep 0.
      entry.value = operand === 0 ? 0 : operand;
      break;
    case "$push": {
      let items = [operand];
      if (isPlainObject(operand) && "$each" in operand) {
        if (Object.keys(operand).length !== 1 || !Array.isArray(operand.$each)) {
          throw field(`$push.${path}: $each needs an array and nothing else`);
        }
        items = operand.$each;
      }
      items.forEach((item) => checkFields(item, path, parts.length + 1));
      entry.value = items.map(jsonCopy);
      break;
    }
    case "$pull":
      entry.pull = pullCondition(path, operand, ctx);
      break;
    case "$min":
    case "$max": {
      const kind = kindOf(operand);
      if (kind !== Kind.number && kind !== Kind.string && kind !== Kind.time) {
        throw field(`${op}.${path} needs a number or a string`);
      }
      checkFields(operand, path, parts.length);
      entry.value = operand === 0 ? 0 : operand;
      break;
    }
  }
  return entry;
}

const overlaps = (a: string, b: string) =>
  a === b || b.startsWith(`${a}.`) || a.startsWith(`${b}.`);

/** Checks an update document; `ctx` compiles the conditions of `$pull`. */
export function checkUpdate(update: unknown, ctx: FilterContext): CheckedUpdate {
  if (!isPlainObject(update) || Object.keys(update).length === 0) {
    throw new NdbError(
      "no_update",
      "update needs a write operator ($set, $setOnInsert, $unset, $inc, $push, $pull, $min, $max)",
    );
  }
  for (const key of Object.keys(update)) {
    if (!isWriteOperator(key)) {
      throw new NdbError(
        "unknown_operator",
        `${key} is not a write operator; a filter goes in query`,
      );
    }
  }
  const entries: Entry[] = [];
  for (const op of WRITE_OPERATORS) {
    if (!(op in update)) continue;
    const fields = update[op];
    if (!isPlainObject(fields)) throw field(`${op} needs an object of fields`);
    for (const path of Object.keys(fields).sort(compareStrings)) {
      // A field set to undefined vanishes from a JSON document: nothing to write.
      if (fields[path] === undefined && (op === "$set" || op === "$setOnInsert")) continue;
      entries.push(checkEntry(op, path, fields[path], ctx));
    }
  }
  for (let i = 0; i < entries.length; i++) {
    for (let j = i + 1; j < entries.length; j++) {
      const a = entries[i]!;
      const b = entries[j]!;
      if (overlaps(a.path, b.path)) {
        throw new NdbError("conflicting_update", `${a.op} and ${b.op} both write ${a.path}`);
      }
    }
  }
  return { entries };
}

/** Sets a path, creating missing objects on the way; anything else on the way is an error. */
export function setPath(doc: Doc, path: string, parts: string[], value: unknown): void {
  let node = doc;
  for (const name of parts.slice(0, -1)) {
    if (!Object.prototype.hasOwnProperty.call(node, name)) setOwn(node, name, {});
    const next = node[name];
    if (!isPlainObject(next))
      throw new NdbError("invalid_path", `${path}: ${name} is not an object`);
    node = next;
  }
  setOwn(node, parts[parts.length - 1]!, value);
}

const setField = (doc: Doc, e: Entry, value: unknown) => setPath(doc, e.path, e.parts, value);

/** Removes a path reached through own fields only; an inherited one (say "__proto__") is absent. */
export function removeField(doc: Doc, parts: string[]): boolean {
  const parent = getField(doc, parts.slice(0, -1));
  const node = parent.value;
  const last = parts[parts.length - 1]!;
  if (!parent.exists || !isPlainObject(node) || !Object.prototype.hasOwnProperty.call(node, last)) {
    return false;
  }
  delete node[last];
  return true;
}

// One entry on the document; true when it changed something.
function applyEntry(doc: Doc, e: Entry): boolean {
  const cur = getField(doc, e.parts);
  switch (e.op) {
    case "$set":
    case "$setOnInsert":
      if (cur.exists && canonicalJson(cur.value) === canonicalJson(e.value)) return false;
      setField(doc, e, structuredClone(e.value));
      return true;
    case "$unset":
      return removeField(doc, e.parts);
    case "$inc": {
      const x = e.value as number;
      if (!cur.exists) {
        setField(doc, e, x);
        return true;
      }
      if (typeof cur.value !== "number") throw field(`$inc.${e.path}: the field is not a number`);
      const sum = cur.value + x === 0 ? 0 : cur.value + x;
      // Before the integer check: every number large enough to overflow to infinity is an integer.
      if (!Number.isFinite(sum)) throw field(`$inc.${e.path}: the result is not a finite number`);
      if (Number.isInteger(cur.value) && Number.isInteger(x) && !Number.isSafeInteger(sum)) {
        throw field(
          `$inc.${e.path}: integer overflow: the result is out of the safe integer range`,
        );
      }
      if (Object.is(sum, cur.value)) return false;
      setField(doc, e, sum);
      return true;
    }
    case "$push": {
      if (cur.exists && !Array.isArray(cur.value)) {
        throw field(`$push.${e.path}: the field is not an array`);
      }
      const items = (e.value as unknown[]).map((v) => structuredClone(v));
      setField(doc, e, [...((cur.value as unknown[] | undefined) ?? []), ...items]);
      return true;
    }
    case "$pull": {
      if (!cur.exists) return false;
      if (!Array.isArray(cur.value)) throw field(`$pull.${e.path}: the field is not an array`);
      const kept = cur.value.filter((el) => !e.pull!(el));
      if (kept.length === cur.value.length) return false;
      setField(doc, e, kept);
      return true;
    }
    case "$min":
    case "$max": {
      if (cur.exists) {
        if (kindOf(cur.value) !== kindOf(e.value)) {
          throw field(`${e.op}.${e.path}: the field and the value are not the same type`);
        }
        const c = compareValues(e.value, cur.value);
        if (e.op === "$min" ? c >= 0 : c <= 0) return false;
      }
      setField(doc, e, e.value);
      return true;
    }
  }
}

/**
 * Applies a checked update to `doc` in place, in the fixed operator order; `$setOnInsert` only
 * when `inserting`. True when anything changed.
 */
export function applyUpdate(doc: Doc, update: CheckedUpdate, inserting: boolean): boolean {
  let changed = false;
  for (const entry of update.entries) {
    if (entry.op === "$setOnInsert" && !inserting) continue;
    if (applyEntry(doc, entry)) changed = true;
  }
  return changed;
}
