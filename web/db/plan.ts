// The query plan: which stored records a filter needs to look at, narrowed by the index entries.

import { holdsLoneSurrogate } from "./canonical";
import type { PlanCondition } from "./filter";
import { KEY_SEPARATOR, indexKey, partKey } from "./keys";
import type { ScanHint, StoredRecord, TxView } from "./store";
import { Kind, kindOf } from "./values";

export type Plan =
  | { kind: "ids"; ids: string[] }
  | { kind: "index"; spec: string; ranges: [string, string][] }
  | { kind: "scan" };

const firstPath = (spec: string) => spec.split(",")[0]!;

// No stored text holds a lone surrogate (writes refuse them), and the bridge could not send one.
const storable = (v: unknown) => typeof v !== "string" || !holdsLoneSurrogate(v);

/** The plan of a filter's top-level conditions over a collection's index specs (in declared order). */
export function choosePlan(conds: Map<string, PlanCondition>, specs: readonly string[]): Plan {
  const id = conds.get("_id");
  if (id?.eq) {
    return {
      kind: "ids",
      ids: id.eq.filter((v): v is string => typeof v === "string" && storable(v)),
    };
  }
  for (const spec of specs) {
    const eq = conds.get(firstPath(spec))?.eq;
    if (!eq) continue;
    const composite = spec.includes(",");
    const keys = [
      ...new Set(eq.filter(storable).map((v) => (composite ? partKey(v) : indexKey(v))!)),
    ];
    return {
      kind: "index",
      spec,
      ranges: keys.map((k): [string, string] =>
        composite ? [k + KEY_SEPARATOR, k + "\u0002"] : [k, k + "\u0000"],
      ),
    };
  }
  for (const spec of specs) {
    if (spec.includes(",")) continue;
    const cond = conds.get(spec);
    if (!cond || cond.eq || !cond.ranges.length) continue;
    const kinds = new Set(cond.ranges.map((r) => kindOf(r.value)));
    const kind = kinds.size === 1 ? [...kinds][0] : undefined;
    if (kind !== Kind.number && kind !== Kind.time) continue;
    // Bounds of one direction narrow together; a lower and an upper bound may be met by two
    // elements of one array ([1, 5] is both below 2 and above 4), so only one side narrows.
    const lower = cond.ranges.filter((r) => r.op === "$gt" || r.op === "$gte");
    let lo = String(kind);
    let hi = String(kind + 1);
    for (const { value } of lower) {
      const k = indexKey(value)!;
      if (k > lo) lo = k;
    }
    if (!lower.length) {
      for (const { value } of cond.ranges) {
        const k = indexKey(value)! + "\u0000";
        if (k < hi) hi = k;
      }
    }
    return { kind: "index", spec, ranges: [[lo, hi]] };
  }
  return { kind: "scan" };
}

/** Whether a filter has a condition that selects through `_id` or the first path of an index spec. */
export function hasIndexedCondition(
  conds: Map<string, PlanCondition>,
  specs: readonly string[],
): boolean {
  if (conds.get("_id")?.eq) return true;
  return specs.some((spec) => conds.has(firstPath(spec)));
}

const SIMPLE_FIELD = /^[A-Za-z_][A-Za-z0-9_]*$/;

/**
 * The equalities of a filter's plan conditions that a scan can leave to the store: one operand on
 * a top-level field, a string that is not a time, a safe integer or a boolean. Times compare by
 * instant and other numbers by value, which stored text cannot tell exactly.
 */
export function scanHints(conds: Map<string, PlanCondition>): ScanHint[] {
  const hints: ScanHint[] = [];
  for (const [field, cond] of conds) {
    if (field === "_id" || !SIMPLE_FIELD.test(field) || cond.eq?.length !== 1) continue;
    const value = cond.eq[0];
    const kind = kindOf(value);
    if (kind === Kind.string) {
      // SQLite's JSON functions end a text at NUL, and lone surrogates do not survive as UTF-8.
      const text = value as string;
      if (text.includes("\u0000") || /[\ud800-\udfff]/.test(text)) continue;
      hints.push({ field, value: text });
    } else if (kind === Kind.boolean) {
      hints.push({ field, value: value as boolean });
    } else if (kind === Kind.number && Number.isSafeInteger(value)) {
      hints.push({ field, value: value as number });
    }
  }
  return hints;
}

/** Reads the candidates of a plan, each id once, in insertion order. */
export async function readCandidates(
  view: TxView,
  coll: string,
  plan: Plan,
  conds?: Map<string, PlanCondition>,
): Promise<StoredRecord[]> {
  let records: StoredRecord[];
  if (plan.kind === "scan") {
    const hints = conds ? scanHints(conds) : [];
    records = hints.length > 0 ? await view.scan(coll, hints) : await view.all(coll);
  } else if (plan.kind === "index") {
    // Each range's records with one read; a record in two ranges is kept once.
    const found = new Map<string, StoredRecord>();
    for (const [lo, hi] of plan.ranges) {
      for (const r of await view.ixRecords(coll, plan.spec, lo, hi)) found.set(r.id, r);
    }
    records = [...found.values()];
  } else {
    // One read for every candidate, not one per id.
    records = await view.getMany(coll, [...new Set(plan.ids)]);
  }
  return records.sort((a, b) => a.seq - b.seq);
}
