import { describe, expect, it } from "vitest";
import type { Doc } from "./filter";
import type { Ndb } from "./ndb";
import { dateTrunc, gatherValue } from "./pipeline";
import { TEST_BACKENDS, countingStore, eachTestDb, testDb, ndbError as err } from "./test-stores";

describe("$dateTrunc", () => {
  it.each<[string, string, string, string | null]>([
    // Three hours behind UTC: 02:00Z is still the previous local day, which began at 03:00Z.
    ["2024-05-15T02:00:00Z", "day", "America/Sao_Paulo", "2024-05-14T03:00:00Z"],
    ["2024-05-15T03:00:00Z", "day", "America/Sao_Paulo", "2024-05-15T03:00:00Z"],
    ["2024-05-15T13:45:59.9Z", "minute", "UTC", "2024-05-15T13:45:00Z"],
    ["2024-05-15T13:45:59Z", "hour", "Asia/Kolkata", "2024-05-15T13:30:00Z"],
    // 2024-05-15 is a Wednesday; 2024-05-19 a Sunday; both go back to Monday the 13th.
    ["2024-05-15T13:45:00Z", "week", "UTC", "2024-05-13T00:00:00Z"],
    ["2024-05-19T23:59:59Z", "week", "UTC", "2024-05-13T00:00:00Z"],
    ["2024-05-13T00:00:00Z", "week", "UTC", "2024-05-13T00:00:00Z"],
    ["2024-05-15T13:45:00-03:00", "month", "America/Sao_Paulo", "2024-05-01T03:00:00Z"],
    // Days on which the clocks change: midnight keeps the offset it had then.
    ["2024-03-10T12:00:00Z", "day", "America/New_York", "2024-03-10T05:00:00Z"],
    ["2024-11-03T12:00:00Z", "day", "America/New_York", "2024-11-03T04:00:00Z"],
    // The first guess lies before the change, so only the second correction finds 03:00 EDT.
    ["2024-03-10T07:30:00Z", "hour", "America/New_York", "2024-03-10T07:00:00Z"],
    ["2024-05-15", "day", "UTC", "2024-05-15T00:00:00Z"],
    ["2024-02-30", "day", "UTC", null],
    ["1600-01-01", "day", "UTC", null],
    ["yesterday", "day", "UTC", null],
  ])("%s by %s in %s", (input, unit, zone, expected) => {
    expect(dateTrunc(input, unit as "day", zone)).toBe(expected);
  });

  it("gives null for values that are no texts", () => {
    expect(dateTrunc(1715781600, "day", "UTC")).toBeNull();
    expect(dateTrunc(["2024-05-15T00:00:00Z"], "day", "UTC")).toBeNull();
  });
});

describe("values of field paths", () => {
  it.each<[string, Doc, string, unknown]>([
    ["one value through objects", { a: { b: 1 } }, "a.b", 1],
    ["nothing found", { a: {} }, "a.b", undefined],
    ["an array at the end, whole", { a: ["x", "y"] }, "a", ["x", "y"]],
    ["values through an array", { a: [{ b: 1 }, { b: [2, 3] }, {}] }, "a.b", [1, 2, 3]],
    ["one value through an array", { a: [{ b: 1 }] }, "a.b", [1]],
  ])("%s", (_name, doc, path, value) => {
    expect(gatherValue(doc, path.split("."))).toEqual(value);
  });
});

describe.each(TEST_BACKENDS)("pipelines on $name", (backend) => {
  let env: ReturnType<(typeof TEST_BACKENDS)[number]["fresh"]>;
  let db: Ndb;
  let clock: { ms: number };

  eachTestDb(backend, (made) => ({ db, clock, env } = made));

  const numbered = async () => {
    const c = db.collection("n", { indexes: ["odd"] });
    await c.insert(
      Array.from({ length: 15 }, (_, i) => ({
        _id: `d${String(i + 1).padStart(2, "0")}`,
        n: i + 1,
      })),
    );
    return c;
  };
  const ids = (rows: Doc[]) => rows.map((r) => r._id);
  const range = (from: number, to: number) =>
    Array.from({ length: to - from + 1 }, (_, i) => `d${String(from + i).padStart(2, "0")}`);

  describe("search form", () => {
    it.each<[string, unknown[], string[], number]>([
      ["limit 10 then skip 3", [{ $match: {} }, { $limit: 10 }, { $skip: 3 }], range(4, 10), 7],
      ["skip 3 then limit 10", [{ $match: {} }, { $skip: 3 }, { $limit: 10 }], range(4, 13), 10],
      ["two limits, the smaller wins", [{ $limit: 4 }, { $limit: 6 }], range(1, 4), 4],
      [
        "matches joined, sorted",
        [{ $match: { n: { $gt: 3 } } }, { $match: { n: { $lt: 7 } } }, { $sort: { n: -1 } }],
        ["d06", "d05", "d04"],
        3,
      ],
      ["a skip past the limit", [{ $limit: 2 }, { $skip: 5 }], [], 0],
    ])("%s", async (_name, pipeline, expected, total) => {
      const c = await numbered();
      const result = await c.aggregate(pipeline);
      expect(ids(result.rows)).toEqual(expected);
      expect(result.total).toBe(total);
    });

    it("pages a pipeline limit with its own cursor, the last page short and without one", async () => {
      const c = await numbered();
      const pipeline = [{ $match: { n: { $gte: 3 } } }, { $limit: 5 }];
      const pages: unknown[][] = [];
      let after: string | undefined;
      do {
        const page = await c.aggregate(pipeline, { limit: 2, ...(after ? { after } : {}) });
        pages.push(ids(page.rows));
        after = page.next || undefined;
      } while (after && pages.length < 5);
      expect(pages).toEqual([["d03", "d04"], ["d05", "d06"], ["d07"]]);

      const first = await c.aggregate(pipeline, { limit: 2 });
      await expect(c.aggregate([{ $limit: 5 }], { limit: 2, after: first.next })).rejects.toThrow(
        err("cursor_mismatch", "the cursor was made for a different pipeline"),
      );
      await expect(c.aggregate(pipeline, { after: "!!" })).rejects.toThrow(
        err("cursor_invalid", "bad cursor"),
      );
      // Without a pipeline limit the search's own cursor pages.
      const open = await c.aggregate([{ $skip: 12 }], { limit: 2 });
      expect(ids(open.rows)).toEqual(["d13", "d14"]);
      const rest = await c.aggregate([{ $skip: 12 }], { limit: 2, after: open.next });
      expect([ids(rest.rows), rest.next]).toEqual([["d15"], ""]);
    });

    it.each<[string, unknown, Doc]>([
      ["kept fields", { n: 1 }, { _id: "d01", n: 1 }],
      ["kept without _id", { n: 1, _id: 0 }, { n: 1 }],
      ["removed fields", { "o.x": 0, n: 0 }, { _id: "d01", o: { y: 2 } }],
      ["removed _id", { _id: 0 }, { n: 1, o: { x: 1, y: 2 } }],
      ["_id alone kept", { _id: 1 }, { _id: "d01" }],
    ])("projects %s", async (_name, spec, row) => {
      const c = db.collection("p");
      await c.insert({ _id: "d01", n: 1, o: { x: 1, y: 2 } });
      expect((await c.aggregate([{ $project: spec }])).rows).toEqual([row]);
    });

    it("hides expired documents", async () => {
      const c = db.collection("e", { expiresField: "until" });
      await c.insert([{ _id: "a" }, { _id: "b" }], { expireIn: "1m" });
      await c.insert({ _id: "c" });
      clock.ms += 60_000;
      expect(ids((await c.aggregate([{ $limit: 5 }])).rows)).toEqual(["c"]);
      const grouped = await c.aggregate([{ $group: { _id: null, n: { $count: {} } } }]);
      expect(grouped.rows).toEqual([{ _id: null, n: 1 }]);
    });
  });

  describe("group form", () => {
    const sales = async () => {
      const c = db.collection("s", { time: "at", indexes: ["shop"] });
      await c.insert([
        { _id: "s1", shop: "a", qty: 2, price: 10, tags: ["x", "y"], at: "2024-05-15T02:00:00Z" },
        { _id: "s2", shop: "b", qty: 5, price: "n/a", tags: ["x"], at: "2024-05-15T04:00:00Z" },
        { _id: "s3", shop: "a", qty: 1, price: null, tags: ["x", "y"], at: "2024-05-16T10:00:00Z" },
        { _id: "s4", shop: "c", tags: [], at: "2024-05-13T00:00:00Z" },
      ]);
      return c;
    };

    it("accumulates per group, keys in order, accumulators by name", async () => {
      const c = await sales();
      const { rows, total } = await c.aggregate([
        { $sort: { qty: -1 } },
        {
          $group: {
            _id: "$shop",
            z_count: { $count: {} },
            sum: { $sum: "$qty" },
            avgPrice: { $avg: "$price" },
            top: { $first: "$_id" },
            low: { $last: "$qty" },
            minPrice: { $min: "$price" },
            latest: { $max: "$at" },
            kinds: { $distinct: "$price" },
            qtys: { $addToSet: "$qty" },
            ones: { $sum: 1 },
          },
        },
      ]);
      expect(total).toBe(3);
      expect(rows[0]).toEqual({
        _id: "a",
        avgPrice: 10,
        kinds: 1,
        latest: "2024-05-16T10:00:00Z",
        low: 1,
        minPrice: 10,
        ones: 2,
        qtys: [1, 2],
        sum: 3,
        top: "s1",
        z_count: 2,
      });
      expect(Object.keys(rows[0]!)).toEqual([
        "_id",
        "avgPrice",
        "kinds",
        "latest",
        "low",
        "minPrice",
        "ones",
        "qtys",
        "sum",
        "top",
        "z_count",
      ]);
      expect(rows.slice(1).map((r) => [r._id, r.sum, r.avgPrice, r.minPrice, r.low])).toEqual([
        ["b", 5, null, "n/a", 5],
        ["c", 0, null, null, null],
      ]);
    });

    it("groups an array field by the whole array, and by element after $unwind", async () => {
      const c = await sales();
      const whole = await c.aggregate([{ $group: { _id: "$tags", n: { $count: {} } } }]);
      // Arrays order by their canonical JSON text.
      expect(whole.rows).toEqual([
        { _id: ["x", "y"], n: 2 },
        { _id: ["x"], n: 1 },
        { _id: [], n: 1 },
      ]);
      const each = await c.aggregate([
        { $unwind: "$tags" },
        { $group: { _id: "$tags", n: { $count: {} }, shops: { $addToSet: "$shop" } } },
      ]);
      expect(each.rows).toEqual([
        { _id: "x", n: 3, shops: ["a", "b"] },
        { _id: "y", n: 2, shops: ["a"] },
      ]);
    });

    it("unwinds with preserved empties, the element index and a following $match", async () => {
      const c = db.collection("u");
      await c.insert([
        { _id: "a", items: ["p", "q"] },
        { _id: "b", items: [] },
        { _id: "c", items: "solo" },
        { _id: "d" },
      ]);
      const { rows } = await c.aggregate([
        { $match: { _id: { $ne: "zz" } } },
        { $unwind: { path: "$items", preserveNullAndEmptyArrays: true, includeArrayIndex: "i" } },
        { $match: { _id: { $ne: "d" } } },
        { $group: { _id: { doc: "$_id", i: "$i" }, item: { $first: "$items" } } },
      ]);
      expect(rows).toEqual([
        { _id: { doc: "a", i: 0 }, item: "p" },
        { _id: { doc: "a", i: 1 }, item: "q" },
        { _id: { doc: "b", i: null }, item: null },
        { _id: { doc: "c", i: null }, item: "solo" },
      ]);
      const dropped = await c.aggregate([
        { $unwind: "$items" },
        { $group: { _id: "$_id", n: { $count: {} } } },
      ]);
      expect(dropped.rows).toEqual([
        { _id: "a", n: 2 },
        { _id: "c", n: 1 },
      ]);
    });

    it("writes an accumulator or array index named __proto__ as an own field of the row", async () => {
      const c = db.collection("u");
      await c.insert({ _id: "a", items: ["p", "q"] });
      const pipeline = JSON.parse(
        '[{"$unwind": {"path": "$items", "includeArrayIndex": "__proto__"}},' +
          '{"$group": {"_id": "$__proto__", "__proto__": {"$first": "$items"}}}]',
      ) as unknown[];
      const { rows } = await c.aggregate(pipeline);
      expect(rows.map((r) => JSON.stringify(r))).toEqual([
        '{"_id":0,"__proto__":"p"}',
        '{"_id":1,"__proto__":"q"}',
      ]);
      expect(Object.getPrototypeOf(rows[0])).toBe(Object.prototype);
    });

    it("groups by local day in a zone three hours behind UTC, and by Monday weeks", async () => {
      const c = await sales();
      const days = await c.aggregate([
        {
          $group: {
            _id: { $dateTrunc: { date: "$at", unit: "day", timezone: "America/Sao_Paulo" } },
            ids: { $addToSet: "$_id" },
          },
        },
      ]);
      expect(days.rows).toEqual([
        { _id: "2024-05-12T03:00:00Z", ids: ["s4"] },
        { _id: "2024-05-14T03:00:00Z", ids: ["s1"] },
        { _id: "2024-05-15T03:00:00Z", ids: ["s2"] },
        { _id: "2024-05-16T03:00:00Z", ids: ["s3"] },
      ]);
      const weeks = await c.aggregate([
        { $group: { _id: { $dateTrunc: { date: "$at", unit: "week" } }, n: { $count: {} } } },
      ]);
      expect(weeks.rows).toEqual([{ _id: "2024-05-13T00:00:00Z", n: 4 }]);
    });

    it("runs post stages in order and pages the groups", async () => {
      const c = db.collection("g");
      await c.insert(Array.from({ length: 12 }, (_, i) => ({ _id: `x${i}`, k: i % 6, v: i })));
      const pipeline = [
        { $group: { _id: "$k", total: { $sum: "$v" } } },
        { $having: { total: { $gt: 6 } } },
        { $sort: { total: -1 } },
        { $skip: 1 },
        { $limit: 3 },
        { $project: { _id: 0, total: 1 } },
      ];
      const all = await c.aggregate(pipeline);
      expect(all).toEqual({
        rows: [{ total: 14 }, { total: 12 }, { total: 10 }],
        total: 3,
        next: "",
      });
      const first = await c.aggregate(pipeline, { limit: 2 });
      expect([first.rows, first.total]).toEqual([[{ total: 14 }, { total: 12 }], 3]);
      const second = await c.aggregate(pipeline, { limit: 2, after: first.next });
      expect(second).toEqual({ rows: [{ total: 10 }], total: 3, next: "" });
      await expect(c.aggregate([{ $group: { _id: "$v" } }], { after: first.next })).rejects.toThrow(
        err("cursor_mismatch", "the cursor was made for a different pipeline"),
      );
    });
  });

  it("refuses a malformed pipeline before reading anything", async () => {
    const counting = countingStore(env.make());
    const { db: counted } = testDb(counting);
    const c = counted.collection("r");
    await c.insert({ _id: "a" });
    counting.reads = 0;
    const group = { $group: { _id: "$a" } };
    const cases: [unknown, string][] = [
      [[group, group], "only one $group stage is allowed"],
      [[group, { $unwind: "$a" }], "$unwind after $group is not supported: put it before"],
      [
        [{ $sort: { a: 1 } }, { $sort: { b: 1 } }, group],
        "only one $sort stage is allowed before $group",
      ],
      [[{ $limit: 1 }, group], "$limit before $group is not supported: use $match and $sort"],
      [[{ $having: {} }, group], "$having filters the groups, after $group; before it, use $match"],
      [[{ $unwind: "$a" }, { $unwind: "$b" }, group], "only one $unwind stage is allowed"],
      [[{ $unwind: "$a" }], "$unwind needs a $group stage after it"],
      [[{ $having: {} }], "$having filters the groups of a $group: use $match"],
      [
        [{ $limit: 1 }, { $match: {} }],
        "$match after $skip, $limit or $project is not supported: put it first",
      ],
      [[{ $sort: { a: 1 } }, { $sort: { a: 1 } }], "only one $sort stage is allowed"],
      [[{ $project: { a: 1 } }, { $project: { a: 1 } }], "only one $project stage is allowed"],
      [[{ $limit: 0 }], "$limit must be a positive integer"],
      [[{ $skip: -1 }], "$skip must be a positive integer"],
      [[{ $match: {}, $limit: 1 }], "a stage must be an object with one $stage key"],
      [[{ $lookup: {} }], "unknown stage $lookup"],
      [[], "pipeline must be a non-empty array of stages"],
      [[{ $match: { a: { $near: 1 } } }], "unknown operator $near"],
      [[group, { $match: { a: { $near: 1 } } }], "$match: unknown operator $near"],
      [[group, { $sort: { a: 2 } }], '$sort: sort "a" must be 1 or -1'],
      [[{ $project: {} }], "$project must be a non-empty object of field: 1 or 0"],
      [[{ $project: { a: 2 } }], '$project: "a" must be 1 or 0'],
      [[{ $project: { a: 1, b: 0 } }], "$project cannot mix kept and removed fields"],
      [[{ $project: { _id: 1, b: 0 } }], "$project cannot mix kept and removed fields"],
      [[{ $unwind: 5 }, group], '$unwind takes "$path" or {"path": "$path", ...}'],
      [[{ $unwind: { path: "$a", as: "x" } }, group], '$unwind: unknown key "as"'],
      [[{ $unwind: {} }, group], '$unwind needs "path": "$path"'],
      [[{ $unwind: "$$a" }, group], '$unwind: the path must be "$" and a field, such as "$items"'],
      [
        [{ $unwind: { path: "$a", includeArrayIndex: "o.i" } }, group],
        "$unwind: includeArrayIndex is the name of a top-level field, with no $, and not _id",
      ],
      [[{ $group: [] }], "$group must be an object"],
      [[{ $group: { n: { $count: {} } } }], "$group needs an _id"],
      [[{ $group: { _id: {} } }], "_id: a composite key needs at least one field"],
      [
        [{ $group: { _id: { "a.b": "$a" } } }],
        `_id: bad field name "a.b": it must be non-empty, with no '$' prefix and no '.'`,
      ],
      [
        [{ $group: { _id: null, $n: { $sum: 1 } } }],
        `bad field name "$n": it must be non-empty, with no '$' prefix and no '.'`,
      ],
      [[{ $group: { _id: [1] } }], "_id: unsupported expression [1]"],
      [[{ $group: { _id: "$a..b" } }], '_id: bad field path "$a..b"'],
      [[{ $group: { _id: null, n: 5 } }], 'accumulator "n" must be an object with one operator'],
      [[{ $group: { _id: null, n: { $push: "$a" } } }], 'accumulator "n": unknown operator $push'],
      [[{ $group: { _id: null, n: { $count: 1 } } }], 'accumulator "n": $count takes {}'],
      [
        [{ $group: { _id: null, n: { $sum: { $add: [1] } } } }],
        'accumulator "n": unsupported expression {"$add":[1]}',
      ],
      [[{ $group: { _id: { $dateTrunc: "$at" } } }], "_id: $dateTrunc needs an object"],
      [
        [{ $group: { _id: { $dateTrunc: { date: "$at", unit: "day", tz: "UTC" } } } }],
        '_id: $dateTrunc: unknown key "tz"',
      ],
      [
        [{ $group: { _id: { $dateTrunc: { date: "at", unit: "day" } } } }],
        '_id: $dateTrunc: date must be a field path like "$ts"',
      ],
      [
        [{ $group: { _id: { $dateTrunc: { date: "$at", unit: "year" } } } }],
        "_id: $dateTrunc: unit must be one of minute, hour, day, week, month",
      ],
      [
        [{ $group: { _id: { $dateTrunc: { date: "$at", unit: "day", timezone: "Local" } } } }],
        '_id: $dateTrunc: unknown timezone "Local"',
      ],
      [
        [
          {
            $group: { _id: { $dateTrunc: { date: "$at", unit: "day", timezone: "Mars/Olympus" } } },
          },
        ],
        '_id: $dateTrunc: unknown timezone "Mars/Olympus"',
      ],
    ];
    for (const [pipeline, text] of cases) {
      await expect(c.aggregate(pipeline as unknown[]), JSON.stringify(pipeline)).rejects.toThrow(
        err("invalid_pipeline", text),
      );
    }
    await expect(c.aggregateBody({ pipeline: [group], page: 1 })).rejects.toThrow(
      err("invalid_pipeline", 'unknown key "page"'),
    );
    await expect(c.aggregateBody({})).rejects.toThrow(
      err("invalid_pipeline", "pipeline is required"),
    );
    await expect(c.aggregateBody([])).rejects.toThrow(
      err("invalid_pipeline", "body is not a JSON object"),
    );
    await expect(c.aggregateBody({ pipeline: [group], limit: -1 })).rejects.toThrow(
      err("invalid_pipeline", "limit must be a non-negative integer"),
    );
    await expect(c.aggregateBody({ pipeline: [group], count: 1 })).rejects.toThrow(
      err("invalid_pipeline", "count must be a boolean"),
    );
    await expect(c.aggregateBody({ pipeline: [group], after: 1 })).rejects.toThrow(
      err("invalid_pipeline", "after must be a string"),
    );
    expect(counting.reads).toBe(0);
    await expect(c.aggregate([{ $match: { _id: "a" } }])).resolves.toMatchObject({ total: 1 });
    expect(counting.reads).toBe(1);
    await counted.close();
  });
});
