import { describe, expect, it } from "vitest";
import { exactKeyRange } from "./count";
import type { Ndb } from "./ndb";
import { TEST_BACKENDS, countingStore, eachTestDb, testDb } from "./test-stores";

const T = (day: number) => new Date(Date.UTC(2024, 0, day)).toISOString();

// Values of every kind, arrays among them, so that a count from the entries can go wrong.
const DOCS = [
  { _id: "a", due: T(1), n: 1 },
  { _id: "b", due: T(2), n: 2 },
  { _id: "c", due: T(2), n: 2.5 },
  { _id: "d", due: [T(1), T(5)], n: [0, 9] },
  { _id: "e", due: "soon", n: "3" },
  { _id: "f", due: null, n: null },
  { _id: "g", n: -0 },
  { _id: "h", due: T(9), n: 1e9 },
  { _id: "i", due: { at: T(1) }, n: true },
];

const FILTERS = [
  { due: { $lte: T(2) } },
  { due: { $lt: T(2) } },
  { due: { $gt: T(2) } },
  { due: { $gte: T(5) } },
  { due: { $lte: new Date(Date.UTC(2024, 0, 2, 0, 0, 0, 1)).toISOString() } },
  { n: { $lte: 2 } },
  { n: { $lt: 2 } },
  { n: { $gt: 0 } },
  { n: { $gte: 0 } },
  { n: { $lt: 0 } },
];

describe.each(TEST_BACKENDS)("counting on $name", (backend) => {
  let db: Ndb;
  eachTestDb(backend, (made) => ({ db } = made));

  it.each(FILTERS)("counts %j from the index as the matching documents", async (filter) => {
    const c = db.collection("cards", { indexes: ["due", "n"] });
    await c.insert(DOCS);
    await c.update("b", { $set: { due: T(8) } });
    await c.delete("c");
    const matching = (await c.query(filter).all()).length;
    expect(await c.count(filter)).toBe(matching);
  });

  it("counts without reading a document, and reads them where the entries cannot tell", async () => {
    const env = backend.fresh();
    const store = countingStore(env.make());
    const { db: counted } = testDb(store);
    const c = counted.collection("cards", { indexes: ["due"] });
    await c.insert(DOCS);
    store.reads = 0;
    expect(await c.count({ due: { $lte: T(2) } })).toBe(4);
    expect(store.reads).toBe(0);
    expect(await c.count({ due: { $gte: T(1), $lte: T(2) } })).toBe(4);
    expect(store.reads).toBeGreaterThan(0);
    await counted.close();
    env.cleanup();
  });
});

describe("exactKeyRange", () => {
  it.each([
    [{ due: { $lte: T(1) } }, "due"],
    [{ n: { $gt: 3 } }, "n"],
    [{ due: { $lte: T(1), $gte: T(0) } }, null],
    [{ due: T(1) }, null],
    [{ due: { $lte: "soon" } }, null],
    [{ due: { $lte: T(1) }, n: { $gt: 1 } }, null],
    [{ other: { $lt: 1 } }, null],
    [{ n: { $lt: Number.NaN } }, null],
    [{ n: { $in: [1] } }, null],
    [null, null],
  ])("%j uses the index %s", (filter, spec) => {
    expect(exactKeyRange(filter, ["due", "n", "deck,due"])?.spec ?? null).toBe(spec);
  });
});
