// Findings of the audit of the model, filters and writes, each on both stores.

import { describe, expect, it } from "vitest";
import type { CollectionDefinition } from "./collection";
import type { Doc } from "./filter";
import type { Ndb } from "./ndb";
import { TEST_BACKENDS, eachTestDb } from "./test-stores";

describe.each(TEST_BACKENDS)("audit on $name", (backend) => {
  let db: Ndb;

  eachTestDb(backend, (made) => ({ db } = made));

  // The paths of an element filter are relative to the element: "at" inside log's elements is
  // log.at, so date math follows the collection's time field only where the full path is it.
  describe("date math in element filters", () => {
    const recent = { _id: "r", log: [{ at: "2024-05-15T11:30:00Z" }] };
    const named = { _id: "n", log: [{ at: "nowhere" }, { at: "2024-05-15T11:00:00Z" }] };

    it.each<[string, CollectionDefinition, Doc, Doc, string[]]>([
      [
        "a plain string under the time field's name",
        { time: "at" },
        named,
        { at: "nowhere" },
        ["n"],
      ],
      [
        "date math on the element path that is the time field",
        { time: "log.at" },
        recent,
        { at: { $gte: "now-1h" } },
        ["r"],
      ],
      [
        "no date math on an element path that only shares the name",
        { time: "at" },
        recent,
        { at: { $gte: "now-1h" } },
        [],
      ],
    ])("$elemMatch: %s", async (_name, definition, doc, element, expected) => {
      const c = db.collection("c", definition);
      await c.insert(doc);
      const { rows } = await c.search({ query: { log: { $elemMatch: element } } });
      expect(rows.map((r) => r._id)).toEqual(expected);
    });

    it("$pull with a filter removes elements by their own paths", async () => {
      const c = db.collection("c", { time: "at" });
      await c.insert(named);
      const result = await c.update("n", { $pull: { log: { at: "nowhere" } } });
      expect(result.doc?.log).toEqual([{ at: "2024-05-15T11:00:00Z" }]);
    });
  });

  // "__proto__" is an ordinary field name in JSON; an assignment would set the prototype instead.
  describe("a field named __proto__", () => {
    it("is stored by $set like any other field", async () => {
      const c = db.collection("c");
      await c.insert({ _id: "p" });
      const result = await c.update("p", { $set: { "__proto__.x": 1 } });
      expect(result.modified).toBe(1);
      const stored = await c.get("p");
      expect(Object.getPrototypeOf(stored)).toBe(Object.prototype);
      expect(Object.prototype.hasOwnProperty.call(stored, "__proto__")).toBe(true);
      expect(JSON.stringify(stored)).toContain('"__proto__":{"x":1}');
    });

    it("is projected without reaching the shared prototype", async () => {
      const c = db.collection("c");
      await c.insert(JSON.parse('{"_id":"q","__proto__":{"polluted":"yes"}}') as Doc);
      const { rows } = await c.search({ fields: ["__proto__.polluted"] });
      expect(({} as Record<string, unknown>).polluted).toBeUndefined();
      expect(JSON.stringify(rows[0])).toBe('{"__proto__":{"polluted":"yes"}}');
    });
  });
});
