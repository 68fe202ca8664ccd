import { describe, expect, it } from "vitest";
import type { Ndb } from "./ndb";
import { TEST_BACKENDS, countingStore, eachTestDb, testDb } from "./test-stores";

// Values that text in SQLite could tell apart wrongly from what the filter means.
const DOCS = [
  { _id: "a", f: 5, s: "x", b: true },
  { _id: "b", f: 5.0, s: "x\ny", b: false },
  { _id: "c", f: [1, 5], s: ["x", "z"], b: [true] },
  { _id: "d", f: "5", s: "X", b: 1 },
  { _id: "e", f: -0, s: "é\u2028", b: "true" },
  { _id: "f", f: 0, s: "a\u0000b", b: null },
  { _id: "g", s: "2024-01-01T00:00:00.000Z", t: "2024-01-01T00:00:00Z" },
  { _id: "h", f: { n: 5 }, s: { x: 1 }, nested: { f: 5 } },
  { _id: "i", f: 9007199254740991, s: "\ud83d\ude00" },
];

const FILTERS = [
  { f: 5 },
  { f: 0 },
  { f: -0 },
  { f: "5" },
  { f: 9007199254740991 },
  { f: 5, s: "x" },
  { s: "x" },
  { s: "x\ny" },
  { s: "é\u2028" },
  { s: "a\u0000b" },
  { s: "\ud83d\ude00" },
  { s: "2024-01-01T00:00:00Z" },
  { t: "2024-01-01T00:00:00.000Z" },
  { b: true },
  { b: false },
  { b: 1 },
  { f: { $in: [5] } },
  { f: { $eq: 5 }, b: true },
  { "nested.f": 5 },
];

describe.each(TEST_BACKENDS)("scans on $name", (backend) => {
  let db: Ndb;
  eachTestDb(backend, (made) => ({ db } = made));

  it.each(FILTERS)("%j selects what an index on each field selects", async (filter) => {
    const plain = db.collection("plain");
    const indexed = db.collection("indexed", { indexes: ["f", "s", "b", "t", "nested.f"] });
    await plain.insert(DOCS);
    await indexed.insert(DOCS);
    const ids = async (c: typeof plain) => (await c.query(filter).all()).map((d) => d._id);
    const want = await ids(indexed);
    expect(await ids(plain)).toEqual(want);
    expect(await plain.count(filter)).toBe(want.length);
  });
});

describe("the SQLite store's scan", () => {
  it("reads only the documents that may match an equality", async () => {
    const env = TEST_BACKENDS.find((b) => b.name === "SqliteStore")!.fresh();
    const store = countingStore(env.make());
    const { db } = testDb(store);
    const c = db.collection("c");
    await c.insert(Array.from({ length: 100 }, (_, i) => ({ _id: `d${i}`, n: i % 10 })));
    await c.insert({ _id: "arr", n: [3, 4] });
    store.reads = 0;
    const got = await c.query({ n: 3 }).all();
    expect(got.map((d) => d._id)).toEqual([
      ...Array.from({ length: 10 }, (_, i) => `d${i * 10 + 3}`),
      "arr",
    ]);
    expect(store.reads).toBe(11);
    await db.close();
    env.cleanup();
  });
});
