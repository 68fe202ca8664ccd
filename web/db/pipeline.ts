// Aggregation pipelines: a windowed, projected search written as stages, or a grouping with
// accumulators, unwinding, time truncation and post-stages over the groups; each form with its
// own cursors.

import { compareStrings } from "./canonical";
import type { NdbCollection } from "./collection";
import { cursorBody, cursorText, fnv1a64, type Position } from "./cursor";
import { NdbError } from "./errors";
import {
  collectionContext,
  compileFilter,
  isPlainObject,
  type CompiledFilter,
  type Doc,
  type FilterContext,
} from "./filter";
import { getField, setOwn, splitPath } from "./paths";
import { choosePlan, readCandidates } from "./plan";
import {
  checkSort,
  comparator,
  perKey,
  project,
  runSearch,
  sortValue,
  type CheckedSort,
  type SearchBody,
  type SearchResult,
} from "./search";
import type { TxView } from "./store";
import { removeField, setPath } from "./update";
import { Kind, compareValues, kindOf, parseTime, timeText } from "./values";

const STAGES = new Set([
  "$match",
  "$unwind",
  "$group",
  "$sort",
  "$limit",
  "$skip",
  "$project",
  "$having",
]);
const BODY_KEYS = new Set(["pipeline", "limit", "skip", "after", "count", "explain"]);

const invalid = (text: string) => new NdbError("invalid_pipeline", text);
const isCount = (v: unknown) => typeof v === "number" && Number.isInteger(v) && v >= 0;

// Filter and sort errors of a stage as pipeline errors, and pipeline errors of a part of a
// stage, with the prefix that names where they arose.
function pipelineError(prefix: string, err: unknown): unknown {
  if (
    err instanceof NdbError &&
    (err.code === "invalid_query" || err.code === "invalid_pipeline")
  ) {
    return invalid(prefix + err.text);
  }
  return err;
}

function asPipelineError<T>(prefix: string, fn: () => T): T {
  try {
    return fn();
  } catch (err) {
    throw pipelineError(prefix, err);
  }
}

interface Stage {
  name: string;
  value: unknown;
}

interface Body {
  stages: Stage[];
  limit: number;
  skip: number;
  after: string;
  hash: string;
}

function checkBody(given: unknown): Body {
  if (!isPlainObject(given)) throw invalid("body is not a JSON object");
  for (const key of Object.keys(given)) {
    if (!BODY_KEYS.has(key)) throw invalid(`unknown key "${key}"`);
  }
  for (const key of ["limit", "skip"] as const) {
    if (given[key] !== undefined && !isCount(given[key])) {
      throw invalid(`${key} must be a non-negative integer`);
    }
  }
  for (const key of ["count", "explain"] as const) {
    if (given[key] !== undefined && typeof given[key] !== "boolean") {
      throw invalid(`${key} must be a boolean`);
    }
  }
  if (given.after !== undefined && typeof given.after !== "string") {
    throw invalid("after must be a string");
  }
  const pipeline = given.pipeline;
  if (pipeline === undefined) throw invalid("pipeline is required");
  if (!Array.isArray(pipeline) || pipeline.length === 0) {
    throw invalid("pipeline must be a non-empty array of stages");
  }
  const stages = pipeline.map((stage): Stage => {
    if (!isPlainObject(stage) || Object.keys(stage).length !== 1) {
      throw invalid("a stage must be an object with one $stage key");
    }
    const [name, value] = Object.entries(stage)[0]!;
    if (!STAGES.has(name)) throw invalid(`unknown stage ${name}`);
    if (name === "$limit" || name === "$skip") {
      if (!isCount(value) || (name === "$limit" && value === 0)) {
        throw invalid(`${name} must be a positive integer`);
      }
    }
    return { name, value };
  });
  return {
    stages,
    limit: (given.limit as number | undefined) ?? 0,
    skip: (given.skip as number | undefined) ?? 0,
    after: (given.after as string | undefined) ?? "",
    hash: fnv1a64(JSON.stringify(pipeline)),
  };
}

// ---- $project ----

interface Projection {
  kept?: string[][];
  removed?: string[][];
  keepId: boolean;
}

function checkProject(value: unknown): Projection {
  if (!isPlainObject(value) || Object.keys(value).length === 0) {
    throw invalid("$project must be a non-empty object of field: 1 or 0");
  }
  const kept: string[][] = [];
  const removed: string[][] = [];
  let keepId = true;
  for (const [field, flag] of Object.entries(value)) {
    const parts = splitPath(field);
    if (!parts || ![0, 1, true, false].includes(flag as number | boolean)) {
      throw invalid(`$project: "${field}" must be 1 or 0`);
    }
    const keep = flag === 1 || flag === true;
    if (field === "_id") keepId = keep;
    else (keep ? kept : removed).push(parts);
  }
  // `_id` 1 is a kept field like the others; only `_id` 0 may stand among kept fields.
  const keeps = kept.length > 0 || value._id === 1 || value._id === true;
  if (keeps && removed.length) throw invalid("$project cannot mix kept and removed fields");
  if (keeps) return { kept, keepId };
  if (!keepId) removed.push(["_id"]);
  return { removed, keepId };
}

function withoutPaths(doc: Doc, paths: string[][]): Doc {
  const copy = structuredClone(doc);
  for (const parts of paths) removeField(copy, parts);
  return copy;
}

function applyProjection(doc: Doc, p: Projection): Doc {
  if (p.removed) return withoutPaths(doc, p.removed);
  return project(doc, p.keepId ? [["_id"], ...p.kept!] : p.kept!);
}

// ---- match stages ----

function checkMatch(value: unknown, ctx: FilterContext): CompiledFilter {
  if (!isPlainObject(value)) throw new NdbError("invalid_query", "query must be an object");
  return compileFilter(value, ctx);
}

// ---- cursors of pipelines ----

function decodePipelineCursor(text: string, hash: string): { n: number; a?: string } {
  const body = cursorBody(text);
  if (!isPlainObject(body) || typeof body.n !== "number" || !(body.n >= 0)) {
    throw new NdbError("cursor_invalid", "bad cursor");
  }
  if (body.h !== hash) {
    throw new NdbError("cursor_mismatch", "the cursor was made for a different pipeline");
  }
  return { n: Math.floor(body.n), a: typeof body.a === "string" ? body.a : undefined };
}

// ---- search-form pipelines ----

/** A pipeline with its paging options. */
export interface PipelineBody {
  pipeline: unknown[];
  limit?: number;
  skip?: number;
  after?: string;
  count?: boolean;
  explain?: boolean;
}

type Runner = (view: TxView, clock: () => number) => Promise<SearchResult>;

function searchForm(coll: NdbCollection, body: Body): Runner {
  const matches: unknown[] = [];
  let sort: CheckedSort | undefined;
  let projection: Projection | undefined;
  let pipeSkip = 0;
  let pipeLimit: number | undefined;
  let windowed = false;
  for (const { name, value } of body.stages) {
    switch (name) {
      case "$match":
      case "$sort":
        if (name === "$sort" && sort) throw invalid("only one $sort stage is allowed");
        if (windowed) {
          throw invalid(`${name} after $skip, $limit or $project is not supported: put it first`);
        }
        if (name === "$match") matches.push(value);
        else sort = asPipelineError("", () => checkSort(value));
        break;
      case "$skip": {
        const n = value as number;
        pipeSkip += n;
        if (pipeLimit !== undefined) pipeLimit = Math.max(0, pipeLimit - n);
        windowed = true;
        break;
      }
      case "$limit":
        pipeLimit =
          pipeLimit === undefined ? (value as number) : Math.min(pipeLimit, value as number);
        windowed = true;
        break;
      case "$project":
        if (projection) throw invalid("only one $project stage is allowed");
        projection = checkProject(value);
        windowed = true;
        break;
      case "$having":
        throw invalid("$having filters the groups of a $group: use $match");
      case "$unwind":
        throw invalid("$unwind needs a $group stage after it");
    }
  }
  const query = matches.length === 1 ? matches[0] : matches.length ? { $and: matches } : undefined;
  const base: SearchBody = {};
  if (query !== undefined) base.query = query as Doc;
  if (sort) base.sort = Object.fromEntries(sort.map((k) => [k.path, k.dir]));
  if (projection?.kept) {
    const kept = projection.kept.map((parts) => parts.join("."));
    base.fields = projection.keepId ? ["_id", ...kept] : kept;
  }
  const removed = projection?.removed;
  // Checked once, before anything is read: the filter with the collection's time fields.
  asPipelineError("", () => {
    if (query !== undefined) {
      checkMatch(
        query,
        collectionContext(coll, () => coll.host.now()),
      );
    }
  });

  return async (view, clock) => {
    // With a pipeline limit, `n` of the cursor is the place in the pipeline's window that the
    // pages so far reached (rows given and rows skipped), so every page stays inside the window.
    let reached = 0;
    let underlying = body.after;
    if (pipeLimit !== undefined && body.after) {
      const cursor = decodePipelineCursor(body.after, body.hash);
      reached = cursor.n;
      underlying = cursor.a ?? "";
    }
    const first = !body.after;
    const search: SearchBody = { ...base, skip: body.skip + (first ? pipeSkip : 0) };
    if (underlying) search.after = underlying;
    let limit = body.limit;
    let empty = false;
    if (pipeLimit !== undefined) {
      const allowance = pipeLimit - (reached + body.skip);
      if (allowance <= 0) empty = true;
      else if (limit === 0 || allowance < limit) limit = allowance;
    }
    // An empty page still reports the total, from a search of one row.
    if (empty) limit = 1;
    if (limit > 0) search.limit = limit;
    const result = await runSearch(view, coll, search, clock).catch((err: unknown) => {
      throw pipelineError("", err);
    });
    // The search counts from its cursor on; the pipeline's skip lies before the first page only.
    let total = first ? Math.max(0, result.total - pipeSkip) : result.total;
    if (pipeLimit !== undefined) total = Math.min(total, Math.max(0, pipeLimit - reached));
    if (empty) return { rows: [], total, next: "" };
    const rows = removed ? result.rows.map((r) => withoutPaths(r, removed)) : result.rows;
    let next = result.next;
    if (pipeLimit !== undefined) {
      const end = reached + body.skip + rows.length;
      next =
        !result.next || end >= pipeLimit
          ? ""
          : cursorText({ a: result.next, n: end, h: body.hash });
    }
    return { rows, total, next };
  };
}

// ---- expressions ----

type Unit = "minute" | "hour" | "day" | "week" | "month";
const UNITS = new Set<string>(["minute", "hour", "day", "week", "month"]);

type Expr =
  | { kind: "path"; parts: string[] }
  | { kind: "const"; value: unknown }
  | { kind: "trunc"; parts: string[]; unit: Unit; zone: string };

// A "$path" text as the parts of its field path, or null when it is no valid path.
function fieldRef(text: string): string[] | null {
  if (!text.startsWith("$") || text.startsWith("$$")) return null;
  return splitPath(text.slice(1));
}

const zoneFormats = new Map<string, Intl.DateTimeFormat>();

// The wall-clock reader of a zone, made once per zone; null for a zone the platform does not know.
function zoneFormat(zone: string): Intl.DateTimeFormat | null {
  let format = zoneFormats.get(zone);
  if (!format) {
    try {
      format = new Intl.DateTimeFormat("en-US", {
        timeZone: zone,
        hourCycle: "h23",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
      });
    } catch {
      return null;
    }
    zoneFormats.set(zone, format);
  }
  return format;
}

function checkExpr(raw: unknown): Expr {
  if (typeof raw === "string" && raw.startsWith("$")) {
    const parts = fieldRef(raw);
    if (!parts) throw invalid(`bad field path "${raw}"`);
    return { kind: "path", parts };
  }
  if (raw === null || ["string", "number", "boolean"].includes(typeof raw)) {
    return { kind: "const", value: raw };
  }
  if (isPlainObject(raw) && Object.keys(raw).length === 1 && "$dateTrunc" in raw) {
    const spec = raw.$dateTrunc;
    if (!isPlainObject(spec)) throw invalid("$dateTrunc needs an object");
    for (const key of Object.keys(spec)) {
      if (!["date", "unit", "timezone"].includes(key)) {
        throw invalid(`$dateTrunc: unknown key "${key}"`);
      }
    }
    const parts = typeof spec.date === "string" ? fieldRef(spec.date) : null;
    if (!parts) throw invalid('$dateTrunc: date must be a field path like "$ts"');
    if (typeof spec.unit !== "string" || !UNITS.has(spec.unit)) {
      throw invalid("$dateTrunc: unit must be one of minute, hour, day, week, month");
    }
    const zone = spec.timezone === undefined ? "UTC" : spec.timezone;
    if (typeof zone !== "string" || zone === "" || zone === "Local" || !zoneFormat(zone)) {
      throw invalid(`$dateTrunc: unknown timezone ${JSON.stringify(zone)}`);
    }
    return { kind: "trunc", parts, unit: spec.unit as Unit, zone };
  }
  throw invalid(`unsupported expression ${JSON.stringify(raw)}`);
}

/**
 * The value of a field path for expressions: one value reached through objects alone stays as it
 * is; values reached through arrays, or an array at the end, form one array (final arrays
 * flattened one level); nothing found is missing.
 */
export function gatherValue(doc: unknown, parts: readonly string[]): unknown {
  const found: unknown[] = [];
  let throughArray = false;
  const walk = (node: unknown, i: number): void => {
    if (i === parts.length) {
      found.push(node);
      return;
    }
    if (Array.isArray(node)) {
      throughArray = true;
      for (const el of node) walk(el, i);
      return;
    }
    if (isPlainObject(node) && Object.prototype.hasOwnProperty.call(node, parts[i]!)) {
      walk(node[parts[i]!], i + 1);
    }
  };
  walk(doc, 0);
  if (found.length === 0) return undefined;
  if (found.length === 1 && !throughArray && !Array.isArray(found[0])) return found[0];
  return found.flatMap((v) => (Array.isArray(v) ? v : [v]));
}

const MIN_YEAR = 1678;
const MAX_YEAR = 2261;

// Seconds of the wall clock of `seconds` in a zone, read as if it were UTC.
function wallSeconds(format: Intl.DateTimeFormat, seconds: number): number {
  const parts: Record<string, number> = {};
  for (const p of format.formatToParts(new Date(seconds * 1000))) {
    if (p.type !== "literal") parts[p.type] = Number(p.value);
  }
  return (
    Date.UTC(parts.year!, parts.month! - 1, parts.day!, parts.hour!, parts.minute!, parts.second!) /
    1000
  );
}

/** A time truncated to a calendar unit in an IANA zone, as canonical text; null when it is none. */
export function dateTrunc(value: unknown, unit: Unit, zone: string): string | null {
  let seconds: number;
  if (typeof value !== "string") return null;
  const time = parseTime(value);
  if (time) {
    seconds = time.s;
  } else {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
    if (!m) return null;
    const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
    const ms = Date.UTC(y, mo - 1, d);
    const check = new Date(ms);
    if (
      y < MIN_YEAR ||
      y > MAX_YEAR ||
      check.getUTCMonth() !== mo - 1 ||
      check.getUTCDate() !== d
    ) {
      return null;
    }
    seconds = ms / 1000;
  }
  const format = zoneFormat(zone)!;
  const utc = zone === "UTC";
  const wall = new Date((utc ? seconds : wallSeconds(format, seconds)) * 1000);
  const y = wall.getUTCFullYear();
  const mo = wall.getUTCMonth();
  let d = wall.getUTCDate();
  let h = wall.getUTCHours();
  let mi = wall.getUTCMinutes();
  if (unit !== "minute") mi = 0;
  if (unit !== "minute" && unit !== "hour") h = 0;
  if (unit === "week") d -= (wall.getUTCDay() + 6) % 7;
  if (unit === "month") d = 1;
  const cut = Date.UTC(y, mo, d, h, mi) / 1000;
  let instant = cut;
  if (!utc) {
    // The zone's offset at a guess, applied twice, lands on the instant of that wall time.
    for (let i = 0; i < 2; i++) instant = cut - (wallSeconds(format, instant) - instant);
  }
  const text = timeText({ s: instant, ns: 0 });
  const year = Number(text.slice(0, 4));
  if (year < MIN_YEAR || year > MAX_YEAR) return null;
  return text;
}

function evaluate(expr: Expr, row: Doc): unknown {
  switch (expr.kind) {
    case "const":
      return expr.value;
    case "path":
      return gatherValue(row, expr.parts);
    case "trunc":
      return dateTrunc(gatherValue(row, expr.parts), expr.unit, expr.zone);
  }
}

// Values as rows give them: times in canonical text, missing as null.
function plain(v: unknown): unknown {
  if (v === undefined) return null;
  if (kindOf(v) === Kind.time) return timeText(parseTime(v as string)!);
  return v;
}

// ---- $group ----

type AccOp =
  "$count" | "$sum" | "$avg" | "$min" | "$max" | "$first" | "$last" | "$distinct" | "$addToSet";
const ACC_OPS = new Set<string>([
  "$count",
  "$sum",
  "$avg",
  "$min",
  "$max",
  "$first",
  "$last",
  "$distinct",
  "$addToSet",
]);

interface Accumulator {
  name: string;
  op: AccOp;
  expr?: Expr;
}

interface GroupSpec {
  /** One expression, or named expressions of a composite key. */
  key: Expr | [string, Expr][];
  accs: Accumulator[];
}

function checkName(name: string, prefix: string): void {
  if (name === "" || name.startsWith("$") || name.includes(".")) {
    throw invalid(
      `${prefix}bad field name "${name}": it must be non-empty, with no '$' prefix and no '.'`,
    );
  }
}

function checkGroup(value: unknown): GroupSpec {
  if (!isPlainObject(value)) throw invalid("$group must be an object");
  if (!("_id" in value)) throw invalid("$group needs an _id");
  const id = value._id;
  let key: GroupSpec["key"];
  const keys = isPlainObject(id) ? Object.keys(id) : [];
  if (isPlainObject(id) && !(keys.length === 1 && keys[0]!.startsWith("$"))) {
    if (keys.length === 0) throw invalid("_id: a composite key needs at least one field");
    key = keys.map((name) => {
      checkName(name, "_id: ");
      return [name, asPipelineError("_id: ", () => checkExpr(id[name]))];
    });
  } else {
    key = asPipelineError("_id: ", () => checkExpr(id));
  }
  const accs: Accumulator[] = [];
  for (const [name, spec] of Object.entries(value)) {
    if (name === "_id") continue;
    checkName(name, "");
    if (!isPlainObject(spec) || Object.keys(spec).length !== 1) {
      throw invalid(`accumulator "${name}" must be an object with one operator`);
    }
    const [op, operand] = Object.entries(spec)[0]!;
    const prefix = `accumulator "${name}": `;
    if (!ACC_OPS.has(op)) throw invalid(`${prefix}unknown operator ${op}`);
    if (op === "$count") {
      if (!isPlainObject(operand) || Object.keys(operand).length) {
        throw invalid(`${prefix}$count takes {}`);
      }
      accs.push({ name, op });
    } else {
      accs.push({ name, op: op as AccOp, expr: asPipelineError(prefix, () => checkExpr(operand)) });
    }
  }
  accs.sort((a, b) => compareStrings(a.name, b.name));
  return { key, accs };
}

function accumulate(acc: Accumulator, rows: Doc[]): unknown {
  if (acc.op === "$count") return rows.length;
  const values = rows.map((row) => evaluate(acc.expr!, row));
  const numbers = values.filter((v): v is number => typeof v === "number");
  const present = values.filter((v) => v !== undefined && v !== null);
  const distinct = () => {
    const seen = new Map<string, unknown>();
    for (const v of present) if (!seen.has(perKey(v, false))) seen.set(perKey(v, false), v);
    return [...seen.values()];
  };
  switch (acc.op) {
    case "$sum":
      return numbers.reduce((a, b) => a + b, 0);
    case "$avg":
      return numbers.length ? numbers.reduce((a, b) => a + b, 0) / numbers.length : null;
    case "$min":
    case "$max": {
      const dir = acc.op === "$min" ? 1 : -1;
      let best: unknown = null;
      for (const v of present) if (best === null || compareValues(v, best) * dir < 0) best = v;
      return plain(best);
    }
    case "$first":
      return plain(values[0]);
    case "$last":
      return plain(values[values.length - 1]);
    case "$distinct":
      return distinct().length;
    case "$addToSet":
      return distinct()
        .sort((a, b) => compareValues(a, b))
        .map(plain);
  }
}

// ---- $unwind ----

interface Unwind {
  parts: string[];
  path: string;
  preserve: boolean;
  index?: string;
}

function checkUnwind(value: unknown): Unwind {
  const takes = '$unwind takes "$path" or {"path": "$path", ...}';
  let path: unknown = value;
  let preserve = false;
  let index: string | undefined;
  if (isPlainObject(value)) {
    for (const key of Object.keys(value)) {
      if (!["path", "preserveNullAndEmptyArrays", "includeArrayIndex"].includes(key)) {
        throw invalid(`$unwind: unknown key "${key}"`);
      }
    }
    path = value.path;
    if (typeof path !== "string") throw invalid('$unwind needs "path": "$path"');
    if (value.preserveNullAndEmptyArrays !== undefined) {
      if (typeof value.preserveNullAndEmptyArrays !== "boolean") throw invalid(takes);
      preserve = value.preserveNullAndEmptyArrays;
    }
    if (value.includeArrayIndex !== undefined) {
      const name = value.includeArrayIndex;
      if (
        typeof name !== "string" ||
        name === "" ||
        name.includes("$") ||
        name.includes(".") ||
        name === "_id"
      ) {
        throw invalid(
          "$unwind: includeArrayIndex is the name of a top-level field, with no $, and not _id",
        );
      }
      index = name;
    }
  } else if (typeof value !== "string") {
    throw invalid(takes);
  }
  const parts = fieldRef(path as string);
  if (!parts) throw invalid('$unwind: the path must be "$" and a field, such as "$items"');
  return { parts, path: (path as string).slice(1), preserve, index };
}

function unwind(doc: Doc, u: Unwind): Doc[] {
  const found = getField(doc, u.parts);
  const value = found.value;
  const withIndex = (row: Doc, i: number | null) => {
    if (u.index !== undefined) setOwn(row, u.index, i);
    return row;
  };
  if (!found.exists || value === null || (Array.isArray(value) && value.length === 0)) {
    if (!u.preserve) return [];
    const row = structuredClone(doc);
    if (Array.isArray(value)) removeField(row, u.parts);
    return [withIndex(row, null)];
  }
  if (!Array.isArray(value)) return [withIndex(structuredClone(doc), null)];
  return value.map((el, i) => {
    const row = structuredClone(doc);
    setPath(row, u.path, u.parts, structuredClone(el));
    return withIndex(row, i);
  });
}

// ---- group pipelines ----

type PostStage =
  | { kind: "filter"; filter: CompiledFilter }
  | { kind: "sort"; sort: CheckedSort }
  | { kind: "limit" | "skip"; n: number }
  | { kind: "project"; projection: Projection };

function groupForm(coll: NdbCollection, body: Body): Runner {
  const ctx = collectionContext(coll, () => coll.host.now());
  const before: unknown[] = [];
  const afterUnwind: unknown[] = [];
  let sort: CheckedSort | undefined;
  let unwindSpec: Unwind | undefined;
  let group: GroupSpec | undefined;
  const post: PostStage[] = [];
  const postCtx: FilterContext = { now: () => coll.host.now() };
  for (const { name, value } of body.stages) {
    if (!group) {
      switch (name) {
        case "$match":
          (unwindSpec ? afterUnwind : before).push(value);
          break;
        case "$sort":
          if (sort) throw invalid("only one $sort stage is allowed before $group");
          sort = asPipelineError("", () => checkSort(value));
          break;
        case "$unwind":
          if (unwindSpec) throw invalid("only one $unwind stage is allowed");
          unwindSpec = checkUnwind(value);
          break;
        case "$group":
          group = checkGroup(value);
          break;
        case "$having":
          throw invalid("$having filters the groups, after $group; before it, use $match");
        default:
          throw invalid(`${name} before $group is not supported: use $match and $sort`);
      }
      continue;
    }
    const prefix = `${name}: `;
    switch (name) {
      case "$group":
        throw invalid("only one $group stage is allowed");
      case "$unwind":
        throw invalid("$unwind after $group is not supported: put it before");
      case "$match":
      case "$having":
        post.push({
          kind: "filter",
          filter: asPipelineError(prefix, () => checkMatch(value, postCtx)),
        });
        break;
      case "$sort":
        post.push({ kind: "sort", sort: asPipelineError(prefix, () => checkSort(value)) });
        break;
      case "$limit":
      case "$skip":
        post.push({ kind: name === "$limit" ? "limit" : "skip", n: value as number });
        break;
      case "$project":
        post.push({ kind: "project", projection: checkProject(value) });
        break;
    }
  }
  if (!group) throw invalid("the pipeline needs a $group stage");
  const spec = group;
  const unwound = unwindSpec;
  const join = (ms: unknown[]) => (ms.length === 1 ? ms[0] : { $and: ms });
  const queryFilter = before.length ? join(before) : {};
  const rowsFilter = afterUnwind.length ? join(afterUnwind) : undefined;
  // Checked now, before anything is read; compiled again for each run at the run's one instant.
  const compileMatches = (at: FilterContext) => ({
    query: asPipelineError("", () => checkMatch(queryFilter, at)),
    rowFilter:
      rowsFilter === undefined ? undefined : asPipelineError("", () => checkMatch(rowsFilter, at)),
  });
  compileMatches(ctx);
  const needsOrder = spec.accs.some((a) => a.op === "$first" || a.op === "$last");
  const order = needsOrder && sort ? sort : [];

  return async (view, clock) => {
    const cursor = body.after ? decodePipelineCursor(body.after, body.hash) : undefined;
    const { query, rowFilter } = compileMatches(collectionContext(coll, clock));
    const expired = coll.expiredAt(clock());
    const plan = choosePlan(query.plan, coll.indexFields);
    const docs: { doc: Doc; pos: Position }[] = [];
    for (const record of await readCandidates(view, coll.name, plan, query.plan)) {
      if (!query.match(record.doc) || expired?.(record.doc)) continue;
      const pos = {
        values: order.map((k) => sortValue(record.doc, k)),
        id: record.id,
        seq: record.seq,
      };
      docs.push({ doc: record.doc, pos });
    }
    // Query order; the rows of one document keep their element order (the sort is stable).
    const byQuery = comparator(order);
    docs.sort((a, b) => byQuery(a.pos, b.pos));
    let rows = docs.flatMap(({ doc }) => (unwound ? unwind(doc, unwound) : [doc]));
    if (rowFilter) rows = rows.filter((r) => rowFilter.match(r));

    const groups = new Map<string, { key: unknown[]; rows: Doc[] }>();
    const keyExprs = Array.isArray(spec.key) ? spec.key.map(([, e]) => e) : [spec.key];
    for (const row of rows) {
      const key = keyExprs.map((e) => evaluate(e, row) ?? null);
      const text = JSON.stringify(key.map((v) => perKey(v, false)));
      let g = groups.get(text);
      if (!g) {
        g = { key, rows: [] };
        groups.set(text, g);
      }
      g.rows.push(row);
    }
    const sorted = [...groups.values()].sort((a, b) => {
      for (let i = 0; i < a.key.length; i++) {
        const c = compareValues(a.key[i], b.key[i]);
        if (c !== 0) return c;
      }
      return 0;
    });
    let out: Doc[] = sorted.map((g) => {
      const id = Array.isArray(spec.key)
        ? Object.fromEntries(spec.key.map(([name], i) => [name, plain(g.key[i])]))
        : plain(g.key[0]);
      const row: Doc = { _id: id };
      for (const acc of spec.accs) setOwn(row, acc.name, accumulate(acc, g.rows));
      return row;
    });

    for (const stage of post) {
      switch (stage.kind) {
        case "filter":
          out = out.filter((r) => stage.filter.match(r));
          break;
        case "sort": {
          const keys = stage.sort;
          const values = new Map(out.map((r) => [r, keys.map((k) => sortValue(r, k))]));
          out.sort((a, b) => {
            for (let i = 0; i < keys.length; i++) {
              const c = compareValues(values.get(a)![i], values.get(b)![i]) * keys[i]!.dir;
              if (c !== 0) return c;
            }
            return 0;
          });
          break;
        }
        case "limit":
          out = out.slice(0, stage.n);
          break;
        case "skip":
          out = out.slice(stage.n);
          break;
        case "project":
          out = out.map((r) => applyProjection(r, stage.projection));
          break;
      }
    }

    const start = Math.min((cursor?.n ?? 0) + body.skip, out.length);
    const end = body.limit > 0 ? Math.min(out.length, start + body.limit) : out.length;
    const next = end < out.length ? cursorText({ h: body.hash, n: end }) : "";
    return { rows: out.slice(start, end), total: out.length, next };
  };
}

/**
 * Checks a pipeline body and gives the function that runs it inside a read-only transaction.
 * Every check happens here, before anything is read.
 */
export function readPipeline(coll: NdbCollection, given: unknown): Runner {
  const body = checkBody(given);
  const grouped = body.stages.some((s) => s.name === "$group");
  return grouped ? groupForm(coll, body) : searchForm(coll, body);
}
