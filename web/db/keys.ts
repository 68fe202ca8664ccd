// Index keys: texts whose plain string order is the value order within one kind.

import { splitPath, elementValues } from "./paths";
import { Kind, kindOf, parseTime } from "./values";

/** Separates the parts of a composite key. */
export const KEY_SEPARATOR = "\u0001";

const view = new DataView(new ArrayBuffer(8));

function numberKey(x: number): string {
  view.setFloat64(0, x === 0 ? 0 : x);
  let hi = view.getUint32(0);
  let lo = view.getUint32(4);
  if (hi & 0x80000000) {
    hi = ~hi >>> 0;
    lo = ~lo >>> 0;
  } else {
    hi = (hi | 0x80000000) >>> 0;
  }
  return `2${hi.toString(16).padStart(8, "0")}${lo.toString(16).padStart(8, "0")}`;
}

/** The index key of one value, or null for the kinds that are never indexed (objects, arrays). */
export function indexKey(value: unknown, isId = false): string | null {
  switch (kindOf(value, isId)) {
    case Kind.missing:
      return "0";
    case Kind.null:
      return "1";
    case Kind.number:
      return numberKey(value as number);
    case Kind.string:
      return `3${value as string}`;
    case Kind.time: {
      const t = parseTime(value as string)!;
      return `4${String(t.s + 20_000_000_000).padStart(12, "0")}${String(t.ns).padStart(9, "0")}`;
    }
    case Kind.boolean:
      return value ? "71" : "70";
    default:
      return null;
  }
}

/**
 * The key of one value as a part of a composite key: string parts escape U+0001 (the separator)
 * as U+0002 U+0002 and U+0002 as U+0002 U+0003, so no part holds a separator and parts keep
 * their order.
 */
export function partKey(value: unknown, isId = false): string | null {
  const key = indexKey(value, isId);
  if (key === null || key[0] !== "3") return key;
  return key.replaceAll("\u0002", "\u0002\u0003").replaceAll(KEY_SEPARATOR, "\u0002\u0002");
}

/** The paths of an index spec ("deck,due" has two); throws on a bad path. */
export function specPaths(spec: string): string[][] {
  return spec.split(",").map((p) => {
    const parts = splitPath(p);
    if (!parts) throw new Error(`bad index path "${p}" in "${spec}"`);
    return parts;
  });
}

// The distinct keys of the indexable values (null, number, string, time, boolean) at one path.
function pathKeys(doc: unknown, parts: string[], composite: boolean): string[] {
  const isId = parts.length === 1 && parts[0] === "_id";
  const keys = new Set<string>();
  for (const v of elementValues(doc, parts)) {
    const k = kindOf(v, isId);
    if (k === Kind.missing || k === Kind.object || k === Kind.array) continue;
    keys.add((composite ? partKey(v, isId) : indexKey(v, isId))!);
  }
  return [...keys];
}

/**
 * The keys a document has under an index spec: one per distinct value for a single path; for a
 * composite, every combination of the paths' keys ("0" standing in for a path without any).
 */
export function docKeys(doc: unknown, spec: string): string[] {
  const paths = specPaths(spec);
  if (paths.length === 1) return pathKeys(doc, paths[0]!, false);
  let combos: string[] = [""];
  paths.forEach((parts, i) => {
    const keys = pathKeys(doc, parts, true);
    const options = keys.length ? keys : ["0"];
    combos = combos.flatMap((c) => options.map((k) => (i === 0 ? k : c + KEY_SEPARATOR + k)));
  });
  return combos;
}

/** Whether a key counts for uniqueness: none of its parts is missing ("0") or null ("1"). */
export function countsForUnique(key: string): boolean {
  return key.split(KEY_SEPARATOR).every((part) => part !== "0" && part !== "1");
}
