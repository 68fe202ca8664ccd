// The engine under hostile and unusual input, on both stores: prototype paths, array ranges
// through an index, values JSON or UTF-8 cannot hold, deep nesting, the clock of a pipeline and
// the paging of a pipeline's window.

import { describe, expect, it } from "vitest";
import type { Doc } from "./filter";
import type { Ndb } from "./ndb";
import { TEST_BACKENDS, eachTestDb, ndbError as err } from "./test-stores";

const ids = (rows: Doc[]) => rows.map((r) => r._id);

// An object nested `levels` deep (1 is {v: 0}).
function nested(levels: number): Doc {
  let node: Doc = { v: 0 };
  for (let i = 1; i < levels; i++) node = { n: node };
  return node;
}

describe.each(TEST_BACKENDS)("hostile input on $name", (backend) => {
  let db: Ndb;
  let clock: { ms: number };
  eachTestDb(backend, (made) => ({ db, clock } = made));

  const raw = (coll: string, id: string) => db.tx(false, (view) => view.get(coll, id));

  describe("paths walk own fields only", () => {
    // A document with an own field named "__proto__", as JSON.parse makes it.
    const withOwnProto = () => JSON.parse('{"_id":"own","__proto__":{"x":1},"k":1}') as Doc;

    it.each([
      ["$unset through an inherited __proto__", { $unset: { "__proto__.toString": "" } }, 0],
      ["$unset of an inherited __proto__", { $unset: { ["__proto__"]: "" } }, 0],
      ["$unset of a name the prototype holds", { $unset: { "hasOwnProperty.x": "" } }, 0],
      ["$set through __proto__", { $set: { "__proto__.polluted": 1 } }, 1],
    ])("%s leaves Object.prototype alone", async (_name, update, modified) => {
      const c = db.collection("p");
      await c.insert({ _id: "a", k: 1 });
      expect(await c.update("a", update)).toMatchObject({ matched: 1, modified });
      expect(String({})).toBe("[object Object]");
      expect(({} as Doc).polluted).toBeUndefined();
      const stored = (await raw("p", "a"))!.doc;
      expect(Object.getPrototypeOf(stored)).toBe(Object.prototype);
      if (modified)
        expect(JSON.stringify(stored)).toBe('{"_id":"a","k":1,"__proto__":{"polluted":1}}');
    });

    it("removes an own __proto__ field like any other, and finds it by filter", async () => {
      const c = db.collection("p");
      await c.insert([withOwnProto(), { _id: "plain", k: 1 }]);
      expect(ids((await c.search({ query: { "__proto__.x": 1 } })).rows)).toEqual(["own"]);
      expect(ids((await c.search({ query: { "__proto__.x": { $exists: false } } })).rows)).toEqual([
        "plain",
      ]);
      expect(await c.update("own", { $unset: { "__proto__.x": "" } })).toMatchObject({
        modified: 1,
      });
      expect(JSON.stringify((await raw("p", "own"))!.doc)).toBe(
        '{"_id":"own","__proto__":{},"k":1}',
      );
    });

    it("merges a query builder's own __proto__ clause as a field, not as the filter's prototype", async () => {
      const c = db.collection("p");
      await c.insert([withOwnProto(), { _id: "plain", k: 1 }]);
      const q = c.query({ k: 1 }).query(JSON.parse('{"__proto__":{"x":1}}') as Doc);
      expect(Object.getPrototypeOf(q.filter)).toBe(Object.prototype);
      expect(Object.keys(q.filter)).toEqual(["k", "__proto__"]);
      expect(ids(await q.all())).toEqual(["own"]);
    });

    it("projects, removes and groups through own fields only", async () => {
      const c = db.collection("p");
      await c.insert([withOwnProto(), { _id: "plain", k: 1 }]);
      const removed = await c.aggregate([
        { $project: { "__proto__.toString": 0, "__proto__.x": 0 } },
      ]);
      expect(removed.rows.map((r) => JSON.stringify(r))).toEqual([
        '{"_id":"own","__proto__":{},"k":1}',
        '{"_id":"plain","k":1}',
      ]);
      const kept = await c.aggregate([{ $project: { "__proto__.x": 1, _id: 0 } }]);
      expect(kept.rows.map((r) => JSON.stringify(r))).toEqual(['{"__proto__":{"x":1}}', "{}"]);
      const grouped = await c.aggregate([
        { $group: { _id: "$__proto__.x", n: { $count: {} }, ["__proto__"]: { $sum: "$k" } } },
      ]);
      expect(grouped.rows.map((r) => JSON.stringify(r))).toEqual([
        '{"_id":null,"__proto__":1,"n":1}',
        '{"_id":1,"__proto__":1,"n":1}',
      ]);
      expect(String({})).toBe("[object Object]");
    });
  });

  describe("array fields through an index", () => {
    it("finds what a scan finds for bounds that two elements meet apart", async () => {
      const docs = [
        { _id: "both", a: [1, 5] },
        { _id: "low", a: 1 },
        { _id: "high", a: [5, 6] },
        { _id: "mid", a: 3 },
        { _id: "times", a: ["2024-01-01T00:00:00Z", "2024-03-01T00:00:00Z"] },
      ];
      const indexed = db.collection("ix", { indexes: ["a"] });
      const plain = db.collection("scan");
      await indexed.insert(docs);
      await plain.insert(docs);
      const cases: [Doc, string[]][] = [
        [{ a: { $gt: 4, $lt: 2 } }, ["both"]],
        [{ a: { $gte: 5, $lte: 1 } }, ["both"]],
        [{ a: { $gt: 2, $lt: 4 } }, ["both", "mid"]],
        [{ a: { $gt: "2024-02-01T00:00:00Z", $lt: "2024-01-15T00:00:00Z" } }, ["times"]],
      ];
      for (const [query, expected] of cases) {
        for (const c of [indexed, plain]) {
          expect([query, ids((await c.search({ query })).rows)]).toEqual([query, expected]);
          expect([query, await c.count(query)]).toEqual([query, expected.length]);
          expect(ids((await c.aggregate([{ $match: query }])).rows)).toEqual(expected);
          const grouped = await c.aggregate([
            { $match: query },
            { $group: { _id: null, n: { $count: {} } } },
          ]);
          expect(grouped.rows).toEqual([{ _id: null, n: expected.length }]);
        }
      }
      expect(await indexed.deleteBy({ a: { $gt: 4, $lt: 2 } }, { many: true })).toEqual({
        deleted: 1,
      });
      expect(await indexed.get("both")).toBeNull();
    });
  });

  describe("values that JSON or UTF-8 cannot hold", () => {
    const cannotHold = (path: string, what: string) =>
      err("invalid_value", `field "${path}" holds ${what}, which JSON cannot hold`);
    const lone = (path: string) =>
      err(
        "invalid_value",
        `field "${path}" holds a lone UTF-16 surrogate, which UTF-8 cannot hold`,
      );

    it.each([
      ["insert NaN", (c) => c.insert({ _id: "n", a: NaN }), cannotHold("a", "NaN")],
      [
        "insert a nested infinity",
        (c) => c.insert({ _id: "n", o: { b: [Infinity] } }),
        cannotHold("o.b.0", "Infinity"),
      ],
      [
        "upsert -Infinity",
        (c) => c.upsert({ _id: "x", a: -Infinity }),
        cannotHold("a", "-Infinity"),
      ],
      ["$set NaN", (c) => c.update("x", { $set: { "o.b": NaN } }), cannotHold("o.b", "NaN")],
      [
        "$push Infinity",
        (c) => c.update("x", { $push: { l: Infinity } }),
        cannotHold("l", "Infinity"),
      ],
      ["$min NaN", (c) => c.update("x", { $min: { a: NaN } }), cannotHold("a", "NaN")],
      [
        "$max Infinity",
        (c) => c.update("x", { $max: { a: Infinity } }),
        cannotHold("a", "Infinity"),
      ],
      [
        "$max -Infinity by filter",
        (c) => c.updateBy({ a: 5 }, { $max: { a: -Infinity } }),
        cannotHold("a", "-Infinity"),
      ],
      [
        "insert a bigint",
        (c) => c.insert({ _id: "n", big: 1n }),
        err("invalid_value", 'field "big" holds a bigint, which JSON cannot hold'),
      ],
      ["insert a lone surrogate", (c) => c.insert({ _id: "n", s: "a\ud800" }), lone("s")],
      ["insert a lone surrogate id", (c) => c.insert({ _id: "\udc00" }), lone("_id")],
      [
        "$set a lone surrogate",
        (c) => c.update("x", { $set: { s: ["ok", "\udfff"] } }),
        lone("s.1"),
      ],
      [
        "a lone surrogate in a field name",
        (c) => c.insert({ _id: "n", ["k\ud800"]: 1 }),
        err(
          "invalid_value",
          'field "k\ud800" has a lone UTF-16 surrogate in its name, which UTF-8 cannot hold',
        ),
      ],
      [
        "a lone surrogate in an update path",
        (c) => c.update("x", { $set: { "o.\ud800": 1 } }),
        err(
          "invalid_value",
          'field "\ud800" has a lone UTF-16 surrogate in its name, which UTF-8 cannot hold',
        ),
      ],
    ] as [string, (c: ReturnType<Ndb["collection"]>) => Promise<unknown>, unknown][])(
      "%s is refused and changes nothing",
      async (_name, write, error) => {
        const c = db.collection("v");
        await c.insert({ _id: "x", a: 5, o: { b: 1 }, l: [] });
        await expect(write(c)).rejects.toThrow(error as Error);
        expect(ids((await c.search({})).rows)).toEqual(["x"]);
        expect((await raw("v", "x"))!.v).toBe(1);
      },
    );

    it("keeps paired surrogates, stores -0 as 0 and compares what $min and $max keep", async () => {
      const c = db.collection("v");
      await c.insert({ _id: "x", s: "😀", a: 5 });
      expect((await c.get("x"))!.s).toBe("😀");
      await c.update("x", { $inc: { z: -0 }, $min: { m: -0 } });
      const doc = (await raw("v", "x"))!.doc;
      expect([Object.is(doc.z, 0), Object.is(doc.m, 0)]).toEqual([true, true]);
      await c.update("x", { $min: { a: 2 } });
      expect(await c.update("x", { $min: { a: 5 } })).toMatchObject({ modified: 0 });
      expect((await c.get("x"))!.a).toBe(2);
    });

    it("finds nothing for a lone surrogate operand, through an index or not", async () => {
      const c = db.collection("v", { indexes: ["s", "s,t"] });
      await c.insert({ _id: "x", s: "a", t: 1 });
      expect(await c.get("\ud800")).toBeNull();
      expect(await c.update("\ud800", { $set: { a: 1 } })).toEqual({ matched: 0, modified: 0 });
      expect(await c.delete("\udc00")).toEqual({ deleted: 0 });
      const cases: [Doc, string[]][] = [
        [{ _id: "\ud800" }, []],
        [{ _id: { $in: ["\ud800", "x"] } }, ["x"]],
        [{ s: "\ud800" }, []],
        [{ s: { $in: ["\udc00", "a"] } }, ["x"]],
        [{ s: { $in: ["\udc00", "a"] }, t: 1 }, ["x"]],
      ];
      for (const [query, expected] of cases) {
        expect([query, ids((await c.search({ query })).rows)]).toEqual([query, expected]);
      }
    });
  });

  describe("smaller faults", () => {
    it.each([
      ["Infinity", Infinity],
      ["a huge number of seconds", 1e15],
      ["a huge number of days", "99999999999d"],
    ])("refuses expireIn of %s and stores nothing", async (_name, expireIn) => {
      const c = db.collection("e", { expiresField: "until" });
      await c.insert({ _id: "x" });
      const message = err("invalid_duration", `duration is out of range: ${String(expireIn)}`);
      await expect(c.insert({ _id: "y" }, { expireIn })).rejects.toThrow(message);
      await expect(c.update("x", { $set: { a: 1 } }, { expireIn })).rejects.toThrow(message);
      expect((await c.search({})).rows).toEqual([{ _id: "x" }]);
    });

    it("refuses documents nested deeper than 100 levels at every write, and updates those within", async () => {
      const c = db.collection("d");
      await c.insert({ _id: "ok", o: nested(99) });
      expect(await c.update("ok", { $set: { "o.n.v": 1 } })).toMatchObject({ modified: 1 });
      const refused: [string, () => Promise<unknown>][] = [
        ["insert", () => c.insert({ _id: "no", o: nested(100) })],
        ["upsert", () => c.upsert({ _id: "ok", p: nested(100) })],
        ["$set", () => c.update("ok", { $set: { "q.r": nested(99) } })],
        ["$push", () => c.update("ok", { $push: { l: nested(99) } })],
        ["a long path", () => c.update("ok", { $set: { [Array(101).fill("n").join(".")]: 1 } })],
      ];
      for (const [name, write] of refused) {
        await expect(write(), name).rejects.toMatchObject({
          code: "invalid_value",
          text: expect.stringMatching(/^field ".*" is nested deeper than 100 levels$/) as string,
        });
      }
      expect(await c.update("ok", { $set: { "q.r": nested(98) } })).toMatchObject({ modified: 1 });
      expect(ids((await c.search({})).rows)).toEqual(["ok"]);
    });

    it.each([
      ["an equality", { a: NaN }, "a: NaN is not a value to compare with"],
      ["$gt", { a: { $gt: NaN } }, "$gt: NaN is not a value to compare with"],
      ["$eq", { a: { $eq: NaN } }, "$eq: NaN is not a value to compare with"],
      ["$ne", { a: { $ne: NaN } }, "$ne: NaN is not a value to compare with"],
      ["$in", { a: { $in: [1, NaN] } }, "$in: NaN is not a value to compare with"],
      [
        "$nin inside $or",
        { $or: [{ a: { $nin: [NaN] } }] },
        "$nin: NaN is not a value to compare with",
      ],
    ])("refuses the NaN operand of %s, through an index or not", async (_name, query, text) => {
      for (const c of [db.collection("ix", { indexes: ["a"] }), db.collection("scan")]) {
        await c.insert({ _id: "x", a: 1 });
        await expect(c.search({ query })).rejects.toThrow(err("invalid_query", text));
        await expect(c.deleteBy(query)).rejects.toThrow(err("invalid_query", text));
        expect(await c.count()).toBe(1);
      }
    });

    it("reports an $inc that overflows to infinity as not finite", async () => {
      const c = db.collection("i");
      await c.insert({ _id: "x", a: 1.7e308, b: 2 ** 53 - 1 });
      await expect(c.update("x", { $inc: { a: 1.7e308 } })).rejects.toThrow(
        err("invalid_field", "$inc.a: the result is not a finite number"),
      );
      await expect(c.update("x", { $inc: { b: 1 } })).rejects.toThrow(
        err(
          "invalid_field",
          "$inc.b: integer overflow: the result is out of the safe integer range",
        ),
      );
    });

    it("keeps composite unique keys apart when texts hold the separator, and rebuilds older entries", async () => {
      const c = db.collection("u", { unique: ["x,y"], indexes: ["x,z"] });
      await c.insert({ _id: "one", x: "a\u00013b", y: "c", z: 1 });
      await c.insert({ _id: "two", x: "a", y: "b\u00013c", z: 2 });
      await c.insert({ _id: "three", x: "a\u0002", y: "\u0002", z: 3 });
      await expect(c.insert({ _id: "dup", x: "a", y: "b\u00013c" })).rejects.toThrow(
        err("unique_violation", "x,y=a,b\u00013c is used by two"),
      );
      expect(ids((await c.search({ query: { x: "a" } })).rows)).toEqual(["two"]);
      expect(ids((await c.search({ query: { x: "a\u00013b" } })).rows)).toEqual(["one"]);
      // Entries laid out by the former encoding (no layout mark) are built again.
      await db.tx(true, async (view) => {
        await view.setMeta("ix:u", { fields: ["x,z", "x,y"], time: "", expires: "" });
        await view.ixAdd("u", "x,z", "3a\u00013stale", "ghost");
      });
      const again = db.collection("u", { unique: ["x,y"], indexes: ["x,z"] });
      expect(ids((await again.search({ query: { x: "a" } })).rows)).toEqual(["two"]);
      const stale = await db.tx(false, (view) => view.ixRange("u", "x,z", "3a\u0001", "3a\u0002"));
      expect(stale).toEqual(["two"]);
    });

    it("resolves a group pipeline's date math and expiry at one instant, as search does", async () => {
      const start = Date.UTC(2024, 4, 15, 12, 0, 0);
      const c = db.collection("t", { time: "at" });
      await c.insert(
        [0, 1, 2, 3].map((i) => ({ _id: `d${i}`, at: new Date(start + i).toISOString() })),
      );
      let ticks = 0;
      Object.defineProperty(clock, "ms", { get: () => start + ticks++, configurable: true });
      const query = { at: { $gte: "now", $lte: "now" } };
      expect((await c.search({ query })).total).toBe(1);
      const grouped = await c.aggregate([
        { $match: query },
        { $group: { _id: null, n: { $count: {} } } },
      ]);
      expect(grouped.rows).toEqual([{ _id: null, n: 1 }]);
    });
  });

  describe("pipeline pages inside the pipeline's window", () => {
    // Every page of a pipeline, following its cursors: the rows' ids and each page's total.
    async function pages(pipeline: unknown[], options: { limit: number; skip?: number }) {
      const c = db.collection("w");
      const out: [string[], number][] = [];
      let after = "";
      for (let i = 0; i < 10; i++) {
        const r = await c.aggregate(pipeline, { ...options, ...(after ? { after } : {}) });
        out.push([ids(r.rows) as string[], r.total]);
        if (!r.next) return out;
        after = r.next;
      }
      throw new Error("the pages never end");
    }

    it.each([
      [
        [{ $limit: 7 }],
        { limit: 2, skip: 1 },
        [
          [["r1", "r2"], 7],
          [["r4", "r5"], 4],
          [[], 1],
        ],
      ],
      [
        [{ $limit: 5 }],
        { limit: 2 },
        [
          [["r0", "r1"], 5],
          [["r2", "r3"], 3],
          [["r4"], 1],
        ],
      ],
      [
        [{ $skip: 2 }, { $limit: 5 }],
        { limit: 2 },
        [
          [["r2", "r3"], 5],
          [["r4", "r5"], 3],
          [["r6"], 1],
        ],
      ],
      [
        [{ $skip: 3 }],
        { limit: 4 },
        [
          [["r3", "r4", "r5", "r6"], 7],
          [["r7", "r8", "r9"], 3],
        ],
      ],
    ])("%j with %j gives the pages %j", async (pipeline, options, expected) => {
      await db.collection("w").insert(Array.from({ length: 10 }, (_, i) => ({ _id: `r${i}` })));
      expect(await pages(pipeline, options)).toEqual(expected);
    });
  });
});
