import { beforeEach, describe, expect, it } from "vitest";
import type { NdbCollection } from "./collection";
import { fnv1a64, queryHash } from "./cursor";
import { resolveDateMath } from "./datemath";
import type { Doc } from "./filter";
import type { Ndb } from "./ndb";
import { compileRegex } from "./regex";
import { TEST_BACKENDS, countingStore, eachTestDb, testDb } from "./test-stores";

const ids = (rows: Doc[]) => rows.map((r) => r._id);

describe("regular expressions", () => {
  it.each([
    ["(?i)abc", "", "xABC", true],
    ["(?s)(?i)a.B", "", "A\nb", true],
    ["a b # a comment\n c", "x", "abc", true],
    ["[ #]x", "x", " x", true],
    ["[]a ]", "x", " ", true],
    ["[[:digit:]]+", "", "ab42", true],
    ["^[[:alpha:]]+$", "", "abc1", false],
    ["^[[:xdigit:][:space:]]+$", "", "aF 9\t", true],
    ["^[]a]+$", "", "]a]", true],
    ["^[^]a]$", "", "b", true],
    ["\\Aab\\z", "", "ab", true],
    ["\\Aab\\z", "", "xab", false],
    ["(?P<w>a)b", "", "ab", true],
    ["a.b", "s", "a\nb", true],
    ["a.b", "", "a\nb", false],
    ["^b", "m", "a\nb", true],
    ["^\\p{Lu}$", "", "É", true],
    ["a\\-b", "", "a-b", true],
    // RE2's own answers where a translation for the JavaScript engine read the pattern otherwise.
    ["^\\pL$", "", "é", true],
    ["^\\PL$", "", "é", false],
    ["^\\p{Greek}+$", "", "αβγ", true],
    ["^\\p{Greek}+$", "", "abc", false],
    ["^\\x{41}$", "", "A", true],
    ["^\\Qa.b\\E$", "", "a.b", true],
    ["^\\Qa.b\\E$", "", "axb", false],
    ["^(?i:ab)c$", "", "ABc", true],
    ["^(?i:ab)c$", "", "ABC", false],
    ["^a(?i)b$", "", "aB", true],
    ["^a(?i)b$", "", "AB", false],
    ["^a.b$", "", "a\rb", true],
    ["^a.b$", "", "a\u2028b", true],
    ["^a.b$", "", "a\u2029b", true],
    ["\\s", "", "\u00a0", false],
    ["^.$", "", "😀", true],
    ["^(a+)+$", "", `${"a".repeat(40)}b`, false],
    ["^(a|aa)+$", "", "a".repeat(5000), true],
  ])("%j with options %j on %j gives %s", (pattern, options, text, expected) => {
    expect(compileRegex(pattern, options).test(text)).toBe(expected);
  });

  const refused =
    "invalid_query: $regex: look-around and back references are not supported (RE2 syntax)";
  it.each([
    ["(?=a)b", undefined, refused],
    ["a(?!b)", undefined, refused],
    ["(?<=a)b", undefined, refused],
    ["(?<!a)b", undefined, refused],
    ["(a)\\1", undefined, refused],
    ["(?<n>a)\\k<n>", undefined, refused],
    ["[\\1]", undefined, refused],
    ["a", "ig", 'invalid_query: unknown $options flag "g": supported flags are i, m, s, x'],
    ["é × 513", undefined, "invalid_query: $regex pattern is longer than 1024 bytes"],
    [5, undefined, "invalid_query: $regex needs a string pattern"],
    ["a", 1, "invalid_query: $options needs a string"],
  ])("refuses %j with options %j", (pattern, options, message) => {
    const given = pattern === "é × 513" ? "é".repeat(513) : pattern;
    expect(() => compileRegex(given, options)).toThrow(message);
  });

  it("reports the compiler's message for a pattern that does not compile", () => {
    expect(() => compileRegex("(a", "")).toThrow(/^invalid_query: \$regex: .+/);
  });

  it("accepts a pattern of exactly 1024 bytes", () => {
    expect(compileRegex("a".repeat(1024), "").test("a".repeat(1024))).toBe(true);
  });
});

describe("date math", () => {
  const now = Date.parse("2024-05-15T12:34:56.789Z"); // a Wednesday
  it.each([
    ["now", now, "2024-05-15T12:34:56.789Z"],
    ["now-1d/d", now, "2024-05-14T00:00:00Z"],
    ["now+2h", now, "2024-05-15T14:34:56.789Z"],
    ["now/w", now, "2024-05-13T00:00:00Z"],
    ["now-1M/M", now, "2024-04-01T00:00:00Z"],
    ["now/y", now, "2024-01-01T00:00:00Z"],
    ["now/m", now, "2024-05-15T12:34:00Z"],
    ["now+1y-2w+30m+10s", now, "2025-05-01T13:05:06.789Z"],
    ["now+1M", Date.parse("2024-01-31T08:00:00Z"), "2024-02-29T08:00:00Z"],
    ["now-1y", Date.parse("2024-02-29T00:00:00Z"), "2023-02-28T00:00:00Z"],
    ["now/w", Date.parse("2024-05-19T23:00:00Z"), "2024-05-13T00:00:00Z"],
  ])("%s at %d is %s", (operand, at, expected) => {
    expect(resolveDateMath(operand, at)).toBe(expected);
  });

  it.each(["now-1x", "now+d", "nowish", "now/d/d", "now-1d/"])("refuses %j", (operand) => {
    expect(() => resolveDateMath(operand, now)).toThrow(
      `invalid_query: bad date math "${operand}": use now, then +N or -N with a unit (s m h d w M y), then an optional /unit`,
    );
  });
});

describe("query hash", () => {
  it("is 64-bit FNV-1a of the canonical query and the sort keys", () => {
    expect([fnv1a64(""), fnv1a64("a")]).toEqual(["cbf29ce484222325", "af63dc4c8601ec8c"]);
    expect(
      queryHash({ b: 1, a: [2] }, [
        { path: "n", dir: -1 },
        { path: "m", dir: 1 },
      ]),
    ).toBe(fnv1a64('{"a":[2],"b":1}|n-|m'));
    expect(queryHash(undefined, [])).toBe(fnv1a64("null"));
  });
});

describe.each(TEST_BACKENDS)("search on $name", (backend) => {
  let env: ReturnType<TestBackend["fresh"]>;
  let db: Ndb;
  let clock: { ms: number };
  type TestBackend = (typeof TEST_BACKENDS)[number];

  eachTestDb(backend, (made) => ({ db, clock, env } = made));

  describe("filter semantics", () => {
    let coll: NdbCollection;
    // The same documents under an index on the field: the plan may narrow, never change, a result.
    let indexed: NdbCollection;
    beforeEach(async () => {
      coll = db.collection("f");
      indexed = db.collection("fi", { indexes: ["a"] });
      const docs = [
        { _id: "a1", a: null },
        { _id: "a2" },
        { _id: "a3", a: [1, 5] },
        { _id: "a4", a: 10 },
        { _id: "a5", a: "10" },
        { _id: "a6", a: "2024-05-01T10:00:00-03:00" },
        { _id: "a7", a: { x: 1, y: 2 } },
        {
          _id: "a8",
          a: [
            { x: 1, y: "p" },
            { x: 2, y: "q" },
          ],
        },
        { _id: "a9", a: true },
      ];
      await coll.insert(docs);
      await indexed.insert(structuredClone(docs));
    });

    const all = ["a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"];
    const except = (...gone: string[]) => all.filter((id) => !gone.includes(id));
    it.each<[string, Doc, string[]]>([
      ["null matches null, not missing", { a: null }, ["a1"]],
      ["$ne matches missing fields", { a: { $ne: 1 } }, except("a3")],
      ["$exists false", { a: { $exists: false } }, ["a2"]],
      ["an element of an array", { a: 5 }, ["a3"]],
      ["the array itself", { a: [1, 5] }, ["a3"]],
      ["the array in another order", { a: [5, 1] }, []],
      ["one array below 2 and above 4", { a: { $lt: 2 } }, ["a3"]],
      ["one array above 4 and below 2 at once", { a: { $gt: 4, $lt: 2 } }, ["a3"]],
      ["one array at 5 or above and at 1 or below", { a: { $gte: 5, $lte: 1 } }, ["a3"]],
      ["numbers never meet strings", { a: { $gt: 4 } }, ["a3", "a4"]],
      ["strings never meet numbers or times", { a: { $gte: "10" } }, ["a5"]],
      ["a time across offsets", { a: "2024-05-01T13:00:00Z" }, ["a6"]],
      ["a time range", { a: { $gt: "2024-05-01T12:59:59.999Z" } }, ["a6"]],
      ["an object by canonical JSON", { a: { y: 2, x: 1 } }, ["a7"]],
      ["$in with null", { a: { $in: [10, null] } }, ["a1", "a4"]],
      ["$nin matches missing fields", { a: { $nin: [10, null] } }, except("a1", "a4")],
      ["paths go through arrays element-wise", { "a.x": 2 }, ["a8"]],
      ["a name is never an array position", { "a.0.x": 1 }, []],
      ["conditions on separate elements", { "a.x": 1, "a.y": "q" }, ["a8"]],
      ["$elemMatch keeps them on one element", { a: { $elemMatch: { x: 1, y: "q" } } }, []],
      ["$elemMatch filter form", { a: { $elemMatch: { x: 2, y: "q" } } }, ["a8"]],
      ["$elemMatch operator form", { a: { $elemMatch: { $gt: 3, $lt: 6 } } }, ["a3"]],
      ["$or", { $or: [{ a: 10 }, { a: true }] }, ["a4", "a9"]],
      ["$nor", { $nor: [{ a: { $exists: true } }] }, ["a2"]],
      ["$not at filter level", { $not: { a: { $exists: true } } }, ["a2"]],
      ["$not among operators", { a: { $not: { $gt: 4 } } }, except("a3", "a4")],
      ["$and", { $and: [{ a: { $gt: 0 } }, { a: { $lt: 6 } }] }, ["a3"]],
      ["$regex on strings only", { a: { $regex: "^1" } }, ["a5"]],
      ["$regex on a time as written", { a: { $regex: "-03:00$" } }, ["a6"]],
      ["$regex with $options", { a: { $regex: "TRUE|^10", $options: "i" } }, ["a5"]],
      ["_id $in", { _id: { $in: ["a1", "a9", "zz"] } }, ["a1", "a9"]],
      ["booleans", { a: { $lte: true } }, ["a9"]],
    ])("%s", async (_name, query, expected) => {
      expect(ids((await coll.search({ query })).rows)).toEqual(expected);
      expect(ids((await indexed.search({ query })).rows)).toEqual(expected);
    });

    it("treats time-looking `_id` values as strings", async () => {
      await coll.insert({ _id: "2024-01-01T00:00:00Z" });
      expect(ids((await coll.search({ query: { _id: "2024-01-01T00:00:00.000Z" } })).rows)).toEqual(
        [],
      );
      expect(await coll.count({ _id: { $lt: "3" } })).toBe(1);
    });
  });

  it.each<[string, unknown, string]>([
    ["body not an object", [], "body is not a JSON object"],
    ["unknown key", { where: {} }, 'unknown key "where"'],
    ["query not an object", { query: [] }, "query must be an object"],
    ["sort not an object", { sort: "a" }, "sort must be an object"],
    ["sort direction", { sort: { a: 0 } }, 'sort "a" must be 1 or -1'],
    ["fractional limit", { limit: 1.5 }, "limit must be a non-negative integer"],
    ["negative skip", { skip: -1 }, "skip must be a non-negative integer"],
    ["versions not boolean", { versions: 1 }, "versions must be a boolean"],
    ["snapshot not boolean", { snapshot: "yes" }, "snapshot must be a boolean"],
    ["after not a string", { after: 3 }, "after must be a string"],
    [
      "per malformed",
      { per: { field: "a", limit: 0 } },
      'per must be {"field": "<path>", "limit": <n ≥ 1>}',
    ],
    [
      "per with limit",
      { per: { field: "a", limit: 1 }, limit: 2 },
      "per does not go with limit, skip, after or snapshot: it gives the first per.limit rows of each value",
    ],
    [
      "per with snapshot",
      { per: { field: "a", limit: 1 }, snapshot: true },
      "per does not go with limit, skip, after or snapshot: it gives the first per.limit rows of each value",
    ],
    ["fields not strings", { fields: ["a", 1] }, "fields must be an array of strings"],
    ["bad path in query", { query: { "a..b": 1 } }, 'bad field path "a..b"'],
    ["bad path in sort", { sort: { ".a": 1 } }, 'bad field path ".a"'],
    ["bad path in fields", { fields: ["a."] }, 'bad field path "a."'],
    ["bad path in per", { per: { field: "", limit: 1 } }, 'bad field path ""'],
    ["empty $or", { query: { $or: [] } }, "$or must be a non-empty array of objects"],
    ["$and of scalars", { query: { $and: [1] } }, "$and must be a non-empty array of objects"],
    ["$not not an object", { query: { $not: [] } }, "$not must be an object"],
    ["unknown filter operator", { query: { $where: "x" } }, "unknown operator $where"],
    ["unknown field operator", { query: { a: { $size: 1 } } }, "unknown operator $size"],
    ["mixed keys", { query: { a: { $gt: 1, b: 2 } } }, "a mixes operators and plain keys"],
    ["object comparison", { query: { a: { $gt: {} } } }, "$gt needs a scalar operand"],
    ["$in without array", { query: { a: { $in: 1 } } }, "$in needs an array"],
    ["$exists not boolean", { query: { a: { $exists: 1 } } }, "$exists needs a boolean"],
    [
      "$not with a plain object",
      { query: { a: { $not: { b: 1 } } } },
      "$not needs an operator object",
    ],
    ["$not empty", { query: { a: { $not: {} } } }, "$not needs an operator object"],
    [
      "$elemMatch beside others",
      { query: { a: { $elemMatch: { b: 1 }, $exists: true } } },
      "$elemMatch must be the only operator of a",
    ],
    [
      "$elemMatch under $not",
      { query: { a: { $not: { $elemMatch: { $gt: 1 } } } } },
      "$elemMatch must be the only operator of its field",
    ],
    [
      "$elemMatch empty",
      { query: { a: { $elemMatch: {} } } },
      "$elemMatch needs a non-empty object",
    ],
    ["$options alone", { query: { a: { $options: "i" } } }, "$options needs $regex"],
  ])("refuses %s", async (_name, body, text) => {
    await expect(db.collection("e").search(body as never)).rejects.toThrow(
      expect.objectContaining({
        name: "NdbError",
        code: "invalid_query",
        message: `invalid_query: ${text}`,
      }),
    );
  });

  it("sorts by the smallest array element ascending and the largest descending, missing at the ends", async () => {
    const c = db.collection("s");
    await c.insert([
      { _id: "s1", v: [3, 9] },
      { _id: "s5", v: 5 },
      { _id: "s3" },
      { _id: "s4", v: [1, 20] },
      { _id: "s2", v: 5 },
    ]);
    expect(ids((await c.search({ sort: { v: 1 } })).rows)).toEqual(["s3", "s4", "s1", "s2", "s5"]);
    expect(ids((await c.search({ sort: { v: -1 } })).rows)).toEqual(["s4", "s1", "s5", "s2", "s3"]);
    expect(ids((await c.search({})).rows)).toEqual(["s1", "s5", "s3", "s4", "s2"]);
  });

  it("orders by every sort key in turn, ties by `_id` in the last key's direction", async () => {
    const c = db.collection("s");
    await c.insert([
      { _id: "b", g: 1, n: 1 },
      { _id: "a", g: 1, n: 1 },
      { _id: "c", g: 0, n: 7 },
      { _id: "d", g: 1, n: 2 },
    ]);
    expect(ids((await c.search({ sort: { g: 1, n: -1 } })).rows)).toEqual(["c", "d", "b", "a"]);
    expect(ids((await c.search({ sort: { n: -1, g: 1 } })).rows)).toEqual(["c", "d", "a", "b"]);
  });

  it("pages by cursor: total from the cursor on, empty next at the end, the same rows in order", async () => {
    const c = db.collection("p");
    await c.insert([3, 1, 4, 1.5, 9].map((n, i) => ({ _id: `p${i}`, n })));
    const body = { query: { n: { $gt: 0 } }, sort: { n: 1 as const }, limit: 2 };
    const first = await c.search(body);
    expect([ids(first.rows), first.total, first.next !== ""]).toEqual([["p1", "p3"], 5, true]);
    const second = await c.search({ ...body, after: first.next });
    expect([ids(second.rows), second.total, second.next !== ""]).toEqual([["p0", "p2"], 3, true]);
    const third = await c.search({ ...body, after: second.next });
    expect([ids(third.rows), third.total, third.next]).toEqual([["p4"], 1, ""]);
  });

  it("writes cursors as base64url JSON of sort values, id, seq, hash and clock", async () => {
    const c = db.collection("cur");
    await c.insert([
      { _id: "k1", at: "2024-05-01T10:00:00.500-03:00" },
      { _id: "k2" },
      { _id: "k3", at: "2024-06-01T00:00:00Z" },
    ]);
    const sort = { at: 1 as const };
    const { next } = await c.search({ query: {}, sort, limit: 2 });
    expect(next).toMatch(/^[A-Za-z0-9_-]+$/);
    expect(JSON.parse(Buffer.from(next, "base64url").toString())).toEqual({
      s: [[1, "2024-05-01T13:00:00.5Z"]],
      i: "k1",
      p: 1,
      h: queryHash({}, [{ path: "at", dir: 1 }]),
      t: clock.ms,
    });
    const first = await c.search({ sort: { at: -1 }, limit: 2 });
    const last = await c.search({ sort: { at: -1 }, limit: 2, after: first.next });
    expect(JSON.parse(Buffer.from(first.next, "base64url").toString()).s).toEqual([
      [1, "2024-05-01T13:00:00.5Z"],
    ]);
    expect(ids(last.rows)).toEqual(["k2"]);
  });

  it("pages without a sort in insertion order", async () => {
    const c = db.collection("p");
    await c.insert(["z", "y", "x"].map((id) => ({ _id: id })));
    const first = await c.search({ limit: 2 });
    const rest = await c.search({ limit: 2, after: first.next });
    expect([...ids(first.rows), ...ids(rest.rows), rest.next]).toEqual(["z", "y", "x", ""]);
  });

  it("refuses cursors of another query or sort, and cursors that are not base64url JSON objects", async () => {
    const c = db.collection("p");
    await c.insert([1, 2, 3].map((n) => ({ n })));
    const { next } = await c.search({ query: { n: { $gt: 0 } }, sort: { n: 1 }, limit: 1 });
    const mismatch = expect.objectContaining({ code: "cursor_mismatch" });
    await expect(
      c.search({ query: { n: { $gt: 1 } }, sort: { n: 1 }, after: next }),
    ).rejects.toThrow(mismatch);
    await expect(
      c.search({ query: { n: { $gt: 0 } }, sort: { n: -1 }, after: next }),
    ).rejects.toThrow(mismatch);
    await expect(c.search({ query: { n: { $gt: 0 } }, after: next })).rejects.toThrow(
      "cursor_mismatch: the cursor was made for a different where, sort or collection pattern",
    );
    const b64 = (s: string) => Buffer.from(s).toString("base64url");
    for (const bad of ["!!!", b64("[1]"), b64("not json"), "Zm9v="]) {
      await expect(c.search({ after: bad })).rejects.toThrow("cursor_invalid: bad cursor");
    }
  });

  it("keeps the first page's instant for date math through its cursors", async () => {
    const c = db.collection("log", { time: "at" });
    const base = clock.ms;
    await c.insert(
      [-50, -40, -30].map((m, i) => ({
        _id: `l${i}`,
        at: new Date(base + m * 60_000).toISOString(),
      })),
    );
    const body = { query: { at: { $gte: "now-1h" } }, limit: 1 };
    const first = await c.search(body);
    clock.ms = base + 25 * 60_000; // now-1h would now leave out l0 and l1
    const second = await c.search({ ...body, after: first.next });
    const third = await c.search({ ...body, after: second.next });
    expect([...ids(first.rows), ...ids(second.rows), ...ids(third.rows)]).toEqual([
      "l0",
      "l1",
      "l2",
    ]);
    expect((await c.search(body)).total).toBe(1);
  });

  it("resolves date math on the time field only; elsewhere the operand is a plain string", async () => {
    const c = db.collection("log", { time: "at" });
    await c.insert([
      { _id: "old", at: "2024-05-13T23:59:59Z", note: "now-1d/d" },
      { _id: "yday", at: "2024-05-14T00:00:00Z", note: "a" },
    ]);
    expect(ids((await c.search({ query: { at: { $gte: "now-1d/d" } } })).rows)).toEqual(["yday"]);
    expect(ids((await c.search({ query: { note: { $gte: "now-1d/d" } } })).rows)).toEqual(["old"]);
    await expect(c.search({ query: { at: "now-1q" } })).rejects.toThrow(/bad date math "now-1q"/);
  });

  it("keeps the first per.limit rows of each value of the per field", async () => {
    const c = db.collection("t");
    await c.insert([
      { _id: "t1", tag: "x" },
      { _id: "t2", tag: ["x", "y"] },
      { _id: "t3", tag: "y" },
      { _id: "t4" },
      { _id: "t5", tag: 1 },
      { _id: "t6", tag: "1" },
    ]);
    const r = await c.search({ per: { field: "tag", limit: 1 } });
    expect([ids(r.rows), r.total, r.next]).toEqual([["t1", "t2", "t5", "t6"], 4, ""]);
    const two = await c.search({ per: { field: "tag", limit: 2 }, sort: { _id: -1 } });
    expect(ids(two.rows)).toEqual(["t6", "t5", "t3", "t2", "t1"]);
  });

  it("projects listed paths through objects only, and puts `_v` first when asked", async () => {
    const c = db.collection("pr");
    await c.insert({ _id: "x", a: { b: 1, c: 2 }, d: [{ e: 1 }], f: 3 });
    await c.update("x", { $set: { f: 4 } });
    const r = await c.search({ fields: ["a.b", "d.e", "f", "g"], versions: true });
    expect(r.rows).toEqual([{ _v: 2, a: { b: 1 }, f: 4 }]);
    expect(Object.keys(r.rows[0]!)[0]).toBe("_v");
    expect((await c.search({})).rows).toEqual([
      { _id: "x", a: { b: 1, c: 2 }, d: [{ e: 1 }], f: 4 },
    ]);
  });

  it("narrows the candidates through the plan and reads everything only when it must", async () => {
    const counting = countingStore(env.make());
    const { db: cdb } = testDb(counting);
    const c = cdb.collection("plan", { indexes: ["tag", "n", "g,h"], unique: ["code"] });
    await c.insert(
      Array.from({ length: 40 }, (_, i) => ({
        _id: `d${String(i).padStart(2, "0")}`,
        tag: `t${i % 8}`,
        n: i,
        g: i % 4,
        h: i,
        code: `c${i}`,
        at: new Date(Date.UTC(2024, 0, 1 + i)).toISOString(),
        free: i % 2,
      })),
    );
    const cases: [Doc, number, number][] = [
      [{ _id: "d07" }, 1, 1],
      [{ _id: { $in: ["d01", "d02", "zz"] }, free: 1 }, 1, 2],
      [{ tag: "t3" }, 5, 5],
      [{ tag: { $in: ["t1", "t2"] }, n: { $lt: 20 } }, 6, 10],
      // Two-sided ranges narrow by their lower bound only: an array may meet each bound apart.
      [{ n: { $gte: 10, $lte: 12 } }, 3, 30],
      [{ n: { $gt: 36, $lt: 38 } }, 1, 4],
      [{ n: { $lt: 3, $lte: 5 } }, 3, 4],
      [{ g: 1 }, 10, 10],
      [{ code: "c5" }, 1, 1],
      // SQLite leaves out of a scan the documents whose field cannot equal the value.
      [{ free: 1 }, 20, backend.name === "SqliteStore" ? 20 : 40],
      [{ $or: [{ tag: "t3" }] }, 5, 40],
      [{ n: { $gte: "a" } }, 0, 40],
    ];
    for (const [query, matches, reads] of cases) {
      counting.reads = 0;
      const r = await c.search({ query });
      expect([query, r.total, counting.reads]).toEqual([query, matches, reads]);
    }
    await cdb.close();
  });

  it("hides documents that the expiry hook calls expired from search, count and get", async () => {
    const c = db.collection("x");
    await c.insert([{ _id: "live" }, { _id: "gone", dead: true }]);
    c.expiredAt = () => (doc) => doc.dead === true;
    expect(ids((await c.search({})).rows)).toEqual(["live"]);
    expect(await c.count()).toBe(1);
    expect(await c.get("gone")).toBeNull();
    expect(await c.get("live")).toEqual({ _v: 1, _id: "live" });
  });

  describe("NdbQuery", () => {
    let c: NdbCollection;
    beforeEach(async () => {
      c = db.collection("q", { indexes: ["w"] });
      await c.insert([
        { _id: "q1", w: "a", n: 3 },
        { _id: "q2", w: "b", n: 1 },
        { _id: "q3", w: "a", n: 2 },
        { _id: "q4", w: "a", n: 5 },
      ]);
    });

    it("merges clauses, or joins them with $and when a field repeats", async () => {
      expect(c.query({ w: "a" }).query({ n: { $gt: 2 } }).body.query).toEqual({
        w: "a",
        n: { $gt: 2 },
      });
      const repeated = c.query({ n: { $gt: 1 } }).query({ n: { $lt: 5 } });
      expect(repeated.body.query).toEqual({ $and: [{ n: { $gt: 1 } }, { n: { $lt: 5 } }] });
      expect(ids(await repeated)).toEqual(["q1", "q3"]);
      expect(ids(await c.not({ w: "a" }))).toEqual(["q2"]);
      expect(ids(await c.or({ n: 1 }, { n: 5 }))).toEqual(["q2", "q4"]);
      expect(await c.query({ w: "a" }).count()).toBe(3);
    });

    it("merges sort specs, keeps each step's builder unchanged, and gives rows with `_v`", async () => {
      const base = c.sort({ w: 1, n: 1 });
      const changed = base.sort({ n: -1, _id: 1 });
      expect(base.body.sort).toEqual({ w: 1, n: 1 });
      expect(Object.entries(changed.body.sort!)).toEqual([
        ["w", 1],
        ["n", -1],
        ["_id", 1],
      ]);
      const rows = await changed.all();
      expect(ids(rows)).toEqual(["q4", "q1", "q3", "q2"]);
      expect(rows[0]).toEqual({ _v: 1, _id: "q4", w: "a", n: 5 });
    });

    it("pages with page(), keeps nextCursor, and each() walks every page by cursor", async () => {
      const q = c.sort({ n: 1 }).page(2, 2);
      expect(q.body).toMatchObject({ skip: 2, limit: 2 });
      expect(ids(await q.all())).toEqual(["q1", "q4"]);
      const paged = c.sort({ n: 1 }).limit(1).skip(1);
      expect(ids(await paged.all())).toEqual(["q3"]);
      expect(paged.nextCursor).not.toBe("");
      expect(ids(await paged.after(paged.nextCursor).skip(0).all())).toEqual(["q1"]);
      const seen: string[] = [];
      for await (const row of c.sort({ n: -1 }).limit(1).skip(1).each())
        seen.push(row._id as string);
      expect(seen).toEqual(["q1", "q3", "q2"]);
    });

    it("first and last, with and without a sort or a page", async () => {
      expect((await c.first())?._id).toBe("q1");
      expect((await c.last())?._id).toBe("q4");
      expect((await c.sort({ n: 1 }).last())?._id).toBe("q4");
      expect((await c.sort({ n: -1 }).last())?._id).toBe("q2");
      expect((await c.sort({ n: 1 }).limit(2).last())?._id).toBe("q3");
      expect(await c.query({ w: "zz" }).last()).toBeNull();
      expect(await c.query({ w: "zz" }).first()).toBeNull();
    });

    it("projects with fields()", async () => {
      expect(await c.query({ _id: "q2" }).fields("n")).toEqual([{ _v: 1, n: 1 }]);
    });
  });
});
