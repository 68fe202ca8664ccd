// The plan only narrows the reading: for random filters over random documents, a collection with
// indexes and one without give the same rows in the same order, on both stores.

import { describe, expect, it } from "vitest";
import type { Doc } from "./filter";
import type { Ndb } from "./ndb";
import { TEST_BACKENDS, eachTestDb } from "./test-stores";

// A small seeded generator (mulberry32), so that a failing case can be run again.
function generator(seed: number) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n: number) => Math.floor(next() * n);
  const pick = <T>(xs: readonly T[]): T => xs[int(xs.length)]!;
  return { next, int, pick };
}
type Gen = ReturnType<typeof generator>;

const TIMES = ["2024-01-01T00:00:00Z", "2024-02-01T00:00:00.5Z", "2024-03-01T09:00:00-03:00"];
const SCALARS: unknown[] = [-2, 0, 1, 2.5, 3, 4, 5, 7, "x", "y", "10", null, true, false, ...TIMES];

function value(g: Gen): unknown {
  const r = g.next();
  if (r < 0.55) return g.pick(SCALARS);
  if (r < 0.85) return Array.from({ length: g.int(4) }, () => g.pick(SCALARS));
  return { c: g.pick(SCALARS) };
}

function randomDoc(g: Gen, i: number): Doc {
  const doc: Doc = { _id: `d${String(i).padStart(3, "0")}` };
  for (const field of ["a", "b", "o"]) {
    if (g.next() < 0.8) doc[field] = field === "o" ? { c: value(g) } : value(g);
  }
  return doc;
}

function condition(g: Gen): unknown {
  const operand = () => g.pick(SCALARS);
  switch (g.int(7)) {
    case 0:
      return operand();
    case 1:
      return { $eq: operand() };
    case 2:
      return { $in: Array.from({ length: 1 + g.int(3) }, operand) };
    case 3:
    case 4: {
      // One to three bounds, often of both directions and of one kind.
      const kind = g.pick(["number", "time", "any"]);
      const bound = () =>
        kind === "number"
          ? g.pick([-2, 0, 1, 2.5, 3, 4, 5, 7])
          : kind === "time"
            ? g.pick(TIMES)
            : operand();
      const ops: Doc = {};
      for (let i = 0, n = 1 + g.int(3); i < n; i++)
        ops[g.pick(["$gt", "$gte", "$lt", "$lte"])] = bound();
      return ops;
    }
    case 5:
      return { $ne: operand() };
    default:
      return { $exists: g.next() < 0.5 };
  }
}

function randomFilter(g: Gen): Doc {
  const filter: Doc = {};
  for (let i = 0, n = 1 + g.int(3); i < n; i++) {
    const path = g.pick(["a", "a", "b", "o.c", "_id"]);
    filter[path] =
      path === "_id"
        ? g.pick([{ $in: ["d001", "d010", "d020", "zz"] }, "d005", { $gte: "d100" }])
        : condition(g);
  }
  if (g.next() < 0.15) return { $or: [filter, { b: condition(g) }] };
  return filter;
}

describe.each(TEST_BACKENDS)("the plan on $name", (backend) => {
  let db: Ndb;
  eachTestDb(backend, (made) => ({ db } = made));

  it.each([1, 2, 3])(
    "with seed %i, indexes never change the rows of a filter",
    async (seed) => {
      const g = generator(seed);
      const docs = Array.from({ length: 150 }, (_, i) => randomDoc(g, i));
      const indexed = db.collection("ix", { indexes: ["a", "b,a", "o.c"], unique: [] });
      const plain = db.collection("plain");
      await indexed.insert(docs);
      await plain.insert(docs);
      const rowIds = async (c: typeof plain, query: Doc, sort?: Record<string, 1 | -1>) =>
        (await c.search({ query, ...(sort ? { sort } : {}) })).rows.map((r) => r._id);
      let matched = 0;
      for (let i = 0; i < 120; i++) {
        const query = randomFilter(g);
        const want = await rowIds(plain, query);
        expect([query, await rowIds(indexed, query)]).toEqual([query, want]);
        expect([query, await rowIds(indexed, query, { a: -1 })]).toEqual([
          query,
          await rowIds(plain, query, { a: -1 }),
        ]);
        const grouped = await indexed.aggregate([
          { $match: query },
          { $group: { _id: null, n: { $count: {} } } },
        ]);
        expect([query, grouped.rows[0]?.n ?? 0]).toEqual([query, want.length]);
        if (want.length) matched++;
      }
      // The filters are not all empty ones: most of them select something.
      expect(matched).toBeGreaterThan(30);
    },
    60_000,
  );
});
