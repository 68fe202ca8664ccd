import { beforeEach, describe, expect, it } from "vitest";
import type { NdbChange } from "./collection";
import type { Doc } from "./filter";
import type { Ndb } from "./ndb";
import { TEST_BACKENDS, countingStore, eachTestDb, testDb, ndbError as err } from "./test-stores";

describe.each(TEST_BACKENDS)("writes on $name", (backend) => {
  let env: ReturnType<(typeof TEST_BACKENDS)[number]["fresh"]>;
  let db: Ndb;
  let events: NdbChange[];

  eachTestDb(backend, (made) => ({ db, env } = made));
  beforeEach(() => {
    events = [];
    db.onChanges((e) => events.push(...e));
  });

  const raw = (coll: string, id: string) => db.tx(false, (view) => view.get(coll, id));

  describe("insert and upsert", () => {
    it("merges an upsert into the stored document at the top level and raises its version", async () => {
      const c = db.collection("u");
      await c.insert({ _id: "p", a: 1, o: { x: 1 } });
      expect(await c.upsert({ _id: "p", b: 2, o: { y: 2 } })).toEqual({ _id: "p", _v: 2 });
      expect(await c.get("p")).toEqual({ _v: 2, _id: "p", a: 1, o: { y: 2 }, b: 2 });
      expect(events.map((e) => [e.op, e._id, e._v])).toEqual([
        ["insert", "p", 1],
        ["update", "p", 2],
      ]);
      expect(await c.upsertAll([{ _id: "p", c: 3 }, { _id: "q" }])).toEqual([
        { _id: "p", _v: 3 },
        { _id: "q", _v: 1 },
      ]);
    });

    it("stores none of a list when one of its documents fails", async () => {
      const c = db.collection("u");
      await c.insert({ _id: "b" });
      await expect(c.insert([{ _id: "a" }, { _id: "b" }, { _id: "c" }])).rejects.toThrow(
        err("duplicate_id", '_id "b" exists'),
      );
      await expect(c.upsertAll([{ _id: "z" }, { $bad: 1 }])).rejects.toThrow(
        err("invalid_field", 'field "$bad" starts with $'),
      );
      expect(await c.count()).toBe(1);
      expect(events).toHaveLength(1);
      await expect(c.upsertAll([])).rejects.toThrow(
        err("invalid_request", "docs needs at least one document"),
      );
    });

    it("refuses expireIn without an expires field", async () => {
      await expect(db.collection("u").insert({ a: 1 }, { expireIn: "10m" })).rejects.toThrow(
        err("ttl_not_enabled", "expireIn needs expiresField in the definition of u"),
      );
    });
  });

  describe("update operators", () => {
    it.each<[string, Doc, Doc, Doc, number]>([
      ["$set of the value already there", { a: 1 }, { $set: { a: 1 } }, { a: 1 }, 0],
      [
        "$set of an equal object in another key order",
        { o: { x: 1, y: 2 } },
        { $set: { o: { y: 2, x: 1 } } },
        { o: { x: 1, y: 2 } },
        0,
      ],
      ["$set creates objects on the way", {}, { $set: { "a.b.c": 1 } }, { a: { b: { c: 1 } } }, 1],
      [
        "$set of two sibling paths",
        { a: {} },
        { $set: { "a.b": 1, "a.c": 2 } },
        { a: { b: 1, c: 2 } },
        1,
      ],
      ["$setOnInsert on a stored document", { a: 1 }, { $setOnInsert: { b: 1 } }, { a: 1 }, 0],
      ["$unset of a field", { a: 1, b: 2 }, { $unset: { a: "" } }, { b: 2 }, 1],
      ["$unset of a missing field", { b: 2 }, { $unset: { a: 1, "b.c": 1 } }, { b: 2 }, 0],
      ["$inc of a missing field", {}, { $inc: { n: 0.5 } }, { n: 0.5 }, 1],
      ["$inc by 0", { n: 3 }, { $inc: { n: 0 } }, { n: 3 }, 0],
      ["$inc", { n: 3 }, { $inc: { n: -5 } }, { n: -2 }, 1],
      ["$push a value", { l: [1] }, { $push: { l: [2] } }, { l: [1, [2]] }, 1],
      [
        "$push $each onto a missing field",
        {},
        { $push: { l: { $each: [1, 2] } } },
        { l: [1, 2] },
        1,
      ],
      ["$push an empty $each", { l: [1] }, { $push: { l: { $each: [] } } }, { l: [1] }, 1],
      ["$pull a value", { l: [1, 5, 5, 7] }, { $pull: { l: 5 } }, { l: [1, 7] }, 1],
      [
        "$pull by operators",
        { l: [1, 5, 9, "9"] },
        { $pull: { l: { $gte: 5 } } },
        { l: [1, "9"] },
        1,
      ],
      [
        "$pull by a filter",
        { l: [{ x: 1 }, { x: 2 }, 1] },
        { $pull: { l: { x: 1 } } },
        { l: [{ x: 2 }, 1] },
        1,
      ],
      ["$pull of nothing", { l: [1] }, { $pull: { l: 2, m: 1 } }, { l: [1] }, 0],
      ["$min lower", { n: 5 }, { $min: { n: 3 } }, { n: 3 }, 1],
      ["$min higher", { n: 5 }, { $min: { n: 7 } }, { n: 5 }, 0],
      ["$max of a missing field", {}, { $max: { s: "b" } }, { s: "b" }, 1],
      [
        "$max of times across offsets",
        { t: "2024-01-01T10:00:00Z" },
        { $max: { t: "2024-01-01T08:00:00-03:00" } },
        { t: "2024-01-01T08:00:00-03:00" },
        1,
      ],
      [
        "operators in their fixed order",
        { n: 1 },
        { $max: { n: 10 }, $inc: { m: 2 }, $set: { s: 1 } },
        { n: 10, m: 2, s: 1 },
        1,
      ],
    ])("%s", async (_name, start, update, expected, modified) => {
      const c = db.collection("ops");
      await c.insert({ _id: "d", ...start });
      const before = events.length;
      const r = await c.update("d", update);
      expect(r).toEqual({ matched: 1, modified, doc: { _v: 1 + modified, _id: "d", ...expected } });
      expect(await c.get("d")).toEqual(r.doc);
      expect(events.length - before).toBe(modified);
    });

    it.each<[string, unknown, string, string]>([
      [
        "empty",
        {},
        "no_update",
        "update needs a write operator ($set, $setOnInsert, $unset, $inc, $push, $pull, $min, $max)",
      ],
      [
        "not an object",
        5,
        "no_update",
        "update needs a write operator ($set, $setOnInsert, $unset, $inc, $push, $pull, $min, $max)",
      ],
      [
        "a filter key",
        { a: 1 },
        "unknown_operator",
        "a is not a write operator; a filter goes in query",
      ],
      ["operator value", { $set: 1 }, "invalid_field", "$set needs an object of fields"],
      ["empty name", { $set: { "a..b": 1 } }, "invalid_field", '$set: bad field path "a..b"'],
      [
        "$ name in a path",
        { $inc: { "a.$b": 1 } },
        "invalid_field",
        '$inc: field "a.$b" starts with $',
      ],
      [
        "$ name in a value",
        { $set: { a: { b: { $x: 1 } } } },
        "invalid_field",
        'field "a.b.$x" starts with $',
      ],
      [
        "binary value",
        { $push: { a: new Uint8Array(2) } },
        "invalid_doc",
        'field "a" is binary (Blob, ArrayBuffer or typed array): keep it with db.putBlob and put the reference in the document',
      ],
      [
        "_v",
        { $unset: { _v: 1 } },
        "invalid_field",
        "$unset: _v is the document version and cannot be written",
      ],
      ["_id", { $set: { "_id.x": 1 } }, "immutable_id", "_id cannot change"],
      ["$inc operand", { $inc: { n: "1" } }, "invalid_field", "$inc.n needs a number"],
      [
        "$inc infinite operand",
        { $inc: { n: Infinity } },
        "invalid_field",
        "$inc.n needs a number",
      ],
      [
        "$each not an array",
        { $push: { l: { $each: 1 } } },
        "invalid_field",
        "$push.l: $each needs an array and nothing else",
      ],
      [
        "$each with more",
        { $push: { l: { $each: [], x: 1 } } },
        "invalid_field",
        "$push.l: $each needs an array and nothing else",
      ],
      [
        "$pull condition",
        { $pull: { l: { $size: 1 } } },
        "invalid_field",
        "$pull.l: invalid_query: unknown operator $size",
      ],
      ["$min operand", { $min: { n: true } }, "invalid_field", "$min.n needs a number or a string"],
      [
        "overlapping paths",
        { $set: { "a.b": 1 }, $unset: { a: 1 } },
        "conflicting_update",
        "$set and $unset both write a.b",
      ],
      [
        "same path twice",
        { $inc: { n: 1 }, $max: { n: 1 } },
        "conflicting_update",
        "$inc and $max both write n",
      ],
    ])("refuses an update document: %s", async (_name, update, code, text) => {
      const c = db.collection("ops");
      await c.insert({ _id: "d" });
      await expect(c.update("d", update)).rejects.toThrow(err(code, text));
    });

    it.each<[string, Doc, string]>([
      ["$inc on a string", { $inc: { s: 1 } }, "invalid_field: $inc.s: the field is not a number"],
      [
        "$inc beyond the safe integers",
        { $inc: { n: 1 } },
        "invalid_field: $inc.n: integer overflow: the result is out of the safe integer range",
      ],
      [
        "$push on a string",
        { $push: { s: 1 } },
        "invalid_field: $push.s: the field is not an array",
      ],
      [
        "$pull on an object",
        { $pull: { o: 1 } },
        "invalid_field: $pull.o: the field is not an array",
      ],
      [
        "$min of another kind",
        { $min: { s: 1 } },
        "invalid_field: $min.s: the field and the value are not the same type",
      ],
      [
        "$max string on a time",
        { $max: { t: "x" } },
        "invalid_field: $max.t: the field and the value are not the same type",
      ],
      ["$set through a number", { $set: { "n.x": 1 } }, "invalid_path: n.x: n is not an object"],
      ["$set through an array", { $set: { "l.0": 1 } }, "invalid_path: l.0: l is not an object"],
    ])("fails on the stored value and changes nothing: %s", async (_name, update, message) => {
      const c = db.collection("ops");
      const start = {
        _id: "d",
        s: "x",
        n: 2 ** 53 - 1,
        o: { a: 1 },
        t: "2024-01-01T00:00:00Z",
        l: [1],
      };
      await c.insert(start);
      await expect(c.update("d", { $set: { ok: 1 }, ...update })).rejects.toThrow(message);
      expect(await c.get("d")).toEqual({ _v: 1, ...start });
    });
  });

  describe("guard", () => {
    it("writes only when the stored document with its `_v` matches", async () => {
      const c = db.collection("g");
      await c.insert({ _id: "d", n: 0 });
      for (let i = 0; i < 3; i++) await c.update("d", { $inc: { n: 1 } });
      expect(await c.update("d", { $set: { n: 9 } }, { guard: { _v: 3 } })).toEqual({
        matched: 0,
        modified: 0,
      });
      expect((await c.get("d"))?.n).toBe(3);
      const ok = await c.update("d", { $set: { n: 9 } }, { guard: { _v: 4, n: { $lt: 5 } } });
      expect([ok.matched, ok.modified, ok.doc?._v]).toEqual([1, 1, 5]);
    });

    it.each<[Doc, string, string]>([
      [{ _id: "d" }, "invalid_query", "the guard must not name _id"],
      [{ $or: [{ _id: "d" }] }, "invalid_query", "the guard must not name _id"],
      [
        { $set: { a: 1 } },
        "unknown_operator",
        "$set is a write operator; it goes in update, not in query",
      ],
      [{ $where: 1 }, "unknown_operator", "$where is not a filter operator"],
      [{}, "empty_filter", "the query must not be empty"],
    ])("refuses the guard %j", async (guard, code, text) => {
      await expect(db.collection("g").update("d", { $set: { a: 1 } }, { guard })).rejects.toThrow(
        err(code, text),
      );
    });
  });

  describe("upsert paths", () => {
    it("creates a missing id with $setOnInsert, and gives matched 0 without upsert", async () => {
      const c = db.collection("up");
      expect(await c.update("x", { $set: { a: 1 } })).toEqual({ matched: 0, modified: 0 });
      const r = await c.update(
        "x",
        { $set: { a: 1 }, $setOnInsert: { made: true } },
        { upsert: true },
      );
      expect(r).toEqual({ matched: 0, modified: 1, doc: { _v: 1, _id: "x", a: 1, made: true } });
      expect(events.map((e) => e.op)).toEqual(["insert"]);
    });

    it("seeds a document from the filter's plain equalities with a new id", async () => {
      const c = db.collection("up", { indexes: ["world"] });
      const r = await c.updateBy(
        { world: "w1", "place.name": "dock", n: { $gt: 1 }, $or: [{ a: 1 }] },
        { $inc: { visits: 1 } },
        { upsert: true },
      );
      expect(r).toEqual({
        matched: 0,
        modified: 1,
        doc: { _v: 1, _id: "id0001", world: "w1", place: { name: "dock" }, visits: 1 },
      });
      const again = await c.updateBy({ world: "w1" }, { $inc: { visits: 1 } }, { upsert: true });
      expect([again.matched, again.doc?.visits, await c.count()]).toEqual([1, 2, 1]);
    });

    it("treats an expired document as missing and saves over it", async () => {
      const c = db.collection("up");
      await c.insert({ _id: "x", old: true });
      c.expiredAt = () => (doc) => doc.old === true;
      expect(await c.update("x", { $set: { a: 1 } })).toEqual({ matched: 0, modified: 0 });
      const r = await c.update("x", { $set: { a: 1 } }, { upsert: true });
      expect(r.doc).toEqual({ _v: 2, _id: "x", a: 1 });
      expect(events.map((e) => e.op)).toEqual(["insert", "update"]);
      expect(await c.delete("x")).toEqual({ deleted: 1 });
    });
  });

  describe("selection, many and delete", () => {
    beforeEach(async () => {
      await db.collection("m", { indexes: ["w"] }).insert([
        { _id: "m1", w: "a", n: 1, free: 1 },
        { _id: "m2", w: "b", n: 2, free: 1 },
        { _id: "m3", w: "a", n: 3, free: 2 },
        { _id: "m4", w: "a", n: 1, free: 2 },
      ]);
      events = [];
    });

    it("updates every selected document with many, in insertion order, counting real changes", async () => {
      const c = db.collection("m");
      expect(await c.updateBy({ w: "a" }, { $max: { n: 3 } }, { many: true })).toEqual({
        matched: 3,
        modified: 2,
      });
      expect(events.map((e) => [e.op, e._id, e.doc?.n])).toEqual([
        ["update", "m1", 3],
        ["update", "m4", 3],
      ]);
      expect(
        await c.updateBy({ _id: { $in: ["m2", "zz"] } }, { $set: { n: 0 } }, { many: true }),
      ).toEqual({
        matched: 1,
        modified: 1,
      });
    });

    it("refuses many without a usable indexed condition; a single target reads the whole collection", async () => {
      const c = db.collection("m");
      const refused = err("unindexed_many", "many needs _id or an indexed field in the query");
      await expect(c.updateBy({ free: 2 }, { $set: { x: 1 } }, { many: true })).rejects.toThrow(
        refused,
      );
      await expect(c.deleteBy({ $or: [{ w: "a" }] }, { many: true })).rejects.toThrow(refused);
      const one = await c.updateBy({ free: 2 }, { $set: { x: 1 } });
      expect([one.matched, one.modified, one.doc?._id]).toEqual([1, 1, "m3"]);
    });

    it.each<[unknown, string, string]>([
      [{}, "empty_filter", "the query must not be empty"],
      [null, "empty_filter", "the query must not be empty"],
      [
        { $inc: { n: 1 } },
        "unknown_operator",
        "$inc is a write operator; it goes in update, not in query",
      ],
      [{ $elemMatch: {} }, "unknown_operator", "$elemMatch is not a filter operator"],
      [{ n: { $bad: 1 } }, "invalid_query", "unknown operator $bad"],
    ])("refuses the selecting filter %j", async (filter, code, text) => {
      await expect(db.collection("m").deleteBy(filter)).rejects.toThrow(err(code, text));
      await expect(db.collection("m").updateBy(filter, { $set: { a: 1 } })).rejects.toThrow(
        err(code, text),
      );
    });

    it("deletes by id and by filter with their events and index entries", async () => {
      const c = db.collection("m");
      expect(await c.delete("m2")).toEqual({ deleted: 1 });
      expect(await c.delete("m2")).toEqual({ deleted: 0 });
      expect(await c.deleteBy({ w: "a" })).toEqual({ deleted: 1 });
      expect(await c.deleteBy({ w: "a", n: { $gt: 0 } }, { many: true })).toEqual({ deleted: 2 });
      expect(events.map((e) => [e.op, e._id, e._v, e.doc?._id])).toEqual([
        ["delete", "m2", 1, "m2"],
        ["delete", "m1", 1, "m1"],
        ["delete", "m3", 1, "m3"],
        ["delete", "m4", 1, "m4"],
      ]);
      const left = await db.tx(false, (view) => view.ixRange("m", "w", "", "\uffff"));
      expect(left).toEqual([]);
    });
  });

  describe("unique constraints", () => {
    it("refuses a used key and allows any number of missing or null ones", async () => {
      const c = db.collection("people", { unique: ["email"] });
      await c.insert([
        { _id: "u1", email: "a@x" },
        { _id: "u2" },
        { _id: "u3" },
        { _id: "u4", email: null },
        { _id: "u5", email: null },
      ]);
      await expect(c.insert({ _id: "u6", email: "a@x" })).rejects.toThrow(
        err("unique_violation", "email=a@x is used by u1"),
      );
      await expect(c.update("u2", { $set: { email: ["b@x", "a@x"] } })).rejects.toThrow(
        err("unique_violation", "email=b@x is used by u1"),
      );
      await c.update("u1", { $set: { email: "c@x" } });
      expect((await c.update("u2", { $set: { email: "a@x" } })).modified).toBe(1);
      await expect(
        c.insert([
          { _id: "u7", email: 5 },
          { _id: "u8", email: 5 },
        ]),
      ).rejects.toThrow(err("unique_violation", "email=5 is used by u7"));
      expect(await c.count()).toBe(5);
    });

    it("counts a composite key only when none of its parts is missing or null", async () => {
      const c = db.collection("slots", { unique: ["day,room"] });
      await c.insert([
        { day: 1, room: "a" },
        { day: 1 },
        { day: 1 },
        { day: 1, room: null },
        { day: 1, room: null },
      ]);
      await expect(c.insert({ day: 1, room: "a" })).rejects.toThrow(
        err("unique_violation", "day,room=1,a is used by id0001"),
      );
    });
  });

  describe("truncate, drop and the index layout", () => {
    it("keeps the insertion counter through truncate and forgets it on drop", async () => {
      const c = db.collection("t", { indexes: ["a"] });
      await c.insert([
        { _id: "x", a: 1 },
        { _id: "y", a: 2 },
      ]);
      await c.truncate();
      expect(await c.count()).toBe(0);
      await c.insert({ _id: "z", a: 1 });
      expect((await raw("t", "z"))?.seq).toBe(3);
      expect(await c.search({ query: { a: 1 } })).toMatchObject({ total: 1 });
      await c.drop();
      await c.insert({ _id: "w" });
      expect((await raw("t", "w"))?.seq).toBe(1);
      expect(events.filter((e) => e.op === "truncate")).toEqual([
        { op: "truncate", coll: "t" },
        { op: "truncate", coll: "t" },
      ]);
      expect(await db.tx(false, (view) => view.getMeta("ix:t"))).toEqual({
        fields: ["a"],
        time: "",
        expires: "",
      });
    });

    it("rebuilds only the index specs that changed, and all of them when the time field changes", async () => {
      const counting = countingStore(env.make());
      const { db: cdb } = testDb(counting);
      const c = cdb.collection("lay");
      await c.insert(
        [1, 2, 3].map((n) => ({ _id: `d${n}`, a: n, b: -n, at: `2024-01-0${n}T00:00:00Z` })),
      );
      const entries = (f: string) => cdb.tx(false, (view) => view.ixRange("lay", f, "", "\uffff"));
      const steps: [Record<string, unknown>, number][] = [
        [{ indexes: ["a"] }, 3],
        [{ indexes: ["a", "b"] }, 3],
        [{ indexes: ["b"] }, 0],
        [{ indexes: ["b"], time: "at" }, 3],
        [{ indexes: ["b"], time: "at" }, 0],
      ];
      for (const [definition, adds] of steps) {
        c.define(definition);
        counting.adds = 0;
        await c.count();
        expect([definition, counting.adds]).toEqual([definition, adds]);
      }
      expect([(await entries("a")).length, (await entries("b")).length]).toEqual([0, 3]);
      expect(await cdb.tx(false, (view) => view.getMeta("ix:lay"))).toEqual({
        fields: ["b"],
        time: "at",
        expires: "",
      });
      expect((await c.search({ query: { b: { $lt: -1 } } })).total).toBe(2);
      await cdb.close();
    });

    it("keeps index entries in step with updates", async () => {
      const c = db.collection("ix", { indexes: ["tag"] });
      await c.insert({ _id: "d", tag: ["x", "y"] });
      await c.update("d", { $pull: { tag: "x" }, $push: { other: 1 } });
      expect((await c.search({ query: { tag: "x" } })).total).toBe(0);
      expect((await c.search({ query: { tag: "y" } })).total).toBe(1);
      expect((await db.tx(false, (view) => view.ixRange("ix", "tag", "", "\uffff"))).length).toBe(
        1,
      );
    });
  });
});
