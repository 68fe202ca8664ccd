// The filter language: compiles a filter object once into a predicate over documents, and
// gathers the top-level conditions the query plan may use.

import { compareStrings } from "./canonical";
import { isDateMath, resolveDateMath } from "./datemath";
import { NdbError } from "./errors";
import { splitPath, walkPath } from "./paths";
import { compileRegex } from "./regex";
import { Kind, compareValues, kindOf, valuesEqual } from "./values";

export type Doc = Record<string, unknown>;
export type Predicate = (doc: Doc) => boolean;

export interface FilterContext {
  /** The collection's time field and expires field: their "now..." operands are date math. */
  timeField?: string;
  expiresField?: string;
  /** The query's clock in milliseconds; read at most once per query by the caller's choice. */
  now: () => number;
}

/** The context of a collection's filters: its time and expires fields, with the clock given. */
export function collectionContext(
  coll: { readonly timeField?: string; readonly expiresField?: string },
  now: () => number,
): FilterContext {
  return { timeField: coll.timeField, expiresField: coll.expiresField, now };
}

export type RangeOp = "$gt" | "$gte" | "$lt" | "$lte";

/** A top-level condition on one path that the plan can use (operands all null, number, string, time or boolean). */
export interface PlanCondition {
  /** Operands of an equality or `$in`, when the path has one. */
  eq?: unknown[];
  ranges: { op: RangeOp; value: unknown }[];
}

export interface CompiledFilter {
  match: Predicate;
  /** Plan conditions by path. */
  plan: Map<string, PlanCondition>;
}

// Tests a path's values, whether the path exists, and the values found where it ends.
type ValuesTest = (values: unknown[], exists: boolean, found: unknown[]) => boolean;

const LOGICAL = new Set(["$and", "$or", "$nor"]);
const PLAN_KINDS = new Set<number>([Kind.null, Kind.number, Kind.string, Kind.time, Kind.boolean]);

const invalid = (text: string) => new NdbError("invalid_query", text);

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

// NaN equals nothing and compares with nothing, so a scan and an index would disagree on it.
function noNaN(where: string, operand: unknown): unknown {
  if (Number.isNaN(operand)) throw invalid(`${where}: NaN is not a value to compare with`);
  return operand;
}

const sortedKeys = (o: object) => Object.keys(o).sort(compareStrings);

/** Splits a path or fails with the filter error. */
export function checkedPath(path: string): string[] {
  const parts = splitPath(path);
  if (!parts) throw invalid(`bad field path "${path}"`);
  return parts;
}

// The values a filter sees at a path: each value found, and for an array also its elements.
function valuesOf(found: unknown[]): unknown[] {
  const out: unknown[] = [];
  for (const v of found) {
    if (Array.isArray(v)) out.push(...v);
    out.push(v);
  }
  return out;
}

/**
 * The context of a filter over the elements found at `path`: its paths are relative to the
 * element, so only the part of a time or expires field below `path` is one there.
 */
export function elementContext(ctx: FilterContext, path: string): FilterContext {
  const below = (field: string | undefined) =>
    field?.startsWith(`${path}.`) ? field.slice(path.length + 1) : undefined;
  return { timeField: below(ctx.timeField), expiresField: below(ctx.expiresField), now: ctx.now };
}

class Compiler {
  constructor(private readonly ctx: FilterContext) {}

  filter(filter: unknown, plan?: Map<string, PlanCondition>): Predicate {
    if (!isPlainObject(filter)) throw invalid("query must be an object");
    const tests: Predicate[] = [];
    for (const key of sortedKeys(filter)) {
      const value = filter[key];
      if (LOGICAL.has(key)) {
        if (!Array.isArray(value) || value.length === 0 || !value.every(isPlainObject)) {
          throw invalid(`${key} must be a non-empty array of objects`);
        }
        const subs = value.map((f) => this.filter(f));
        if (key === "$and") tests.push((d) => subs.every((s) => s(d)));
        else if (key === "$or") tests.push((d) => subs.some((s) => s(d)));
        else tests.push((d) => !subs.some((s) => s(d)));
      } else if (key === "$not") {
        if (!isPlainObject(value)) throw invalid("$not must be an object");
        const sub = this.filter(value);
        tests.push((d) => !sub(d));
      } else if (key.startsWith("$")) {
        throw invalid(`unknown operator ${key}`);
      } else {
        tests.push(this.field(key, checkedPath(key), value, plan));
      }
    }
    if (tests.length === 1) return tests[0]!;
    return (d) => tests.every((t) => t(d));
  }

  field(
    path: string,
    parts: string[],
    cond: unknown,
    plan?: Map<string, PlanCondition>,
  ): Predicate {
    const isId = path === "_id";
    const dateMath = path === this.ctx.timeField || path === this.ctx.expiresField;
    const test = this.condition(path, isId, dateMath, cond, plan);
    return (doc) => {
      const found = walkPath(doc, parts);
      return test(valuesOf(found), found.length > 0, found);
    };
  }

  // A field's condition: an equality, or an object of operators.
  private condition(
    path: string,
    isId: boolean,
    dateMath: boolean,
    cond: unknown,
    plan?: Map<string, PlanCondition>,
  ): ValuesTest {
    const resolve = (v: unknown) =>
      dateMath && isDateMath(v) ? resolveDateMath(v, this.ctx.now()) : v;
    if (isPlainObject(cond)) {
      const keys = Object.keys(cond);
      const ops = keys.filter((k) => k.startsWith("$"));
      if (ops.length > 0 && ops.length < keys.length) {
        throw invalid(`${path} mixes operators and plain keys`);
      }
      if (ops.length > 0) {
        if ("$elemMatch" in cond && keys.length > 1) {
          throw invalid(`$elemMatch must be the only operator of ${path}`);
        }
        const planCond: PlanCondition = { ranges: [] };
        const test = this.operators(path, cond, isId, resolve, false, planCond);
        if (plan && (planCond.eq || planCond.ranges.length)) plan.set(path, planCond);
        return test;
      }
    }
    const operand = resolve(noNaN(path, cond));
    if (plan && PLAN_KINDS.has(kindOf(operand, isId)))
      plan.set(path, { eq: [operand], ranges: [] });
    return (values) => values.some((v) => valuesEqual(v, operand, isId));
  }

  // An object of operators, all of which must hold. `nested` is true under `$not` or an
  // operator-only `$elemMatch`, where `$elemMatch` itself is refused.
  private operators(
    path: string,
    ops: Record<string, unknown>,
    isId: boolean,
    resolve: (v: unknown) => unknown,
    nested: boolean,
    planCond?: PlanCondition,
  ): ValuesTest {
    if ("$options" in ops && !("$regex" in ops)) throw invalid("$options needs $regex");
    const tests: ValuesTest[] = [];
    const eq = (a: unknown, b: unknown) => valuesEqual(a, b, isId);
    const planKind = (v: unknown) => PLAN_KINDS.has(kindOf(v, isId));
    for (const op of sortedKeys(ops)) {
      const raw = ops[op];
      switch (op) {
        case "$eq": {
          const x = resolve(noNaN(op, raw));
          if (planCond && planKind(x)) planCond.eq ??= [x];
          tests.push((vs) => vs.some((v) => eq(v, x)));
          break;
        }
        case "$ne": {
          const x = resolve(noNaN(op, raw));
          tests.push((vs) => !vs.some((v) => eq(v, x)));
          break;
        }
        case "$gt":
        case "$gte":
        case "$lt":
        case "$lte": {
          const x = resolve(noNaN(op, raw));
          if (x !== null && typeof x === "object") throw invalid(`${op} needs a scalar operand`);
          const kind = kindOf(x, isId);
          const holds =
            op === "$gt"
              ? (c: number) => c > 0
              : op === "$gte"
                ? (c: number) => c >= 0
                : op === "$lt"
                  ? (c: number) => c < 0
                  : (c: number) => c <= 0;
          if (planCond && planKind(x)) planCond.ranges.push({ op, value: x });
          tests.push((vs) =>
            vs.some((v) => kindOf(v, isId) === kind && holds(compareValues(v, x, isId))),
          );
          break;
        }
        case "$in":
        case "$nin": {
          if (!Array.isArray(raw)) throw invalid(`${op} needs an array`);
          const xs = raw.map((x) => resolve(noNaN(op, x)));
          if (op === "$in") {
            if (planCond && !planCond.eq && xs.every(planKind)) planCond.eq = xs;
            tests.push((vs) => xs.some((x) => vs.some((v) => eq(v, x))));
          } else {
            tests.push((vs) => !xs.some((x) => vs.some((v) => eq(v, x))));
          }
          break;
        }
        case "$exists": {
          if (typeof raw !== "boolean") throw invalid("$exists needs a boolean");
          tests.push((_vs, exists) => exists === raw);
          break;
        }
        case "$not": {
          if (!isPlainObject(raw) || !Object.keys(raw).length) {
            throw invalid("$not needs an operator object");
          }
          if (!Object.keys(raw).every((k) => k.startsWith("$"))) {
            throw invalid("$not needs an operator object");
          }
          const sub = this.operators(path, raw, isId, resolve, true);
          tests.push((vs, exists, found) => !sub(vs, exists, found));
          break;
        }
        case "$regex": {
          const re = compileRegex(raw, ops.$options);
          tests.push((vs) => vs.some((v) => typeof v === "string" && re.test(v)));
          break;
        }
        case "$options":
          break;
        case "$elemMatch": {
          if (nested) throw invalid("$elemMatch must be the only operator of its field");
          tests.push(this.elemMatch(path, raw, isId, resolve));
          break;
        }
        default:
          throw invalid(`unknown operator ${op}`);
      }
    }
    return (vs, exists, found) => tests.every((t) => t(vs, exists, found));
  }

  private elemMatch(
    path: string,
    raw: unknown,
    isId: boolean,
    resolve: (v: unknown) => unknown,
  ): ValuesTest {
    if (!isPlainObject(raw) || !Object.keys(raw).length) {
      throw invalid("$elemMatch needs a non-empty object");
    }
    const keys = Object.keys(raw);
    const operatorForm = keys.every((k) => k.startsWith("$") && !LOGICAL.has(k));
    let elementMatches: (el: unknown) => boolean;
    if (operatorForm) {
      const test = this.operators(path, raw, isId, resolve, true);
      elementMatches = (el) => test(Array.isArray(el) ? [el, ...el] : [el], true, [el]);
    } else {
      const sub = new Compiler(elementContext(this.ctx, path)).filter(raw);
      elementMatches = (el) => isPlainObject(el) && sub(el);
    }
    return (_vs, _exists, found) => found.some((v) => Array.isArray(v) && v.some(elementMatches));
  }
}

/** Compiles a filter (absent or null counts as {}) and collects its plan conditions. */
export function compileFilter(filter: unknown, ctx: FilterContext): CompiledFilter {
  const plan = new Map<string, PlanCondition>();
  const match = new Compiler(ctx).filter(filter ?? {}, plan);
  return { match, plan };
}

/**
 * The condition of one field, as a test of a document that holds the value under `name` as its
 * only field (the element conditions of `$pull`).
 */
export function compileValueCondition(
  name: string,
  cond: unknown,
  ctx: FilterContext,
): (value: unknown) => boolean {
  const pred = new Compiler(ctx).field(name, [name], cond);
  return (value) => pred({ [name]: value });
}
