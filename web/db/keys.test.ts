import { describe, expect, it } from "vitest";
import { compareStrings } from "./canonical";
import { countsForUnique, docKeys, indexKey, KEY_SEPARATOR } from "./keys";
import { compareValues } from "./values";

describe("index keys", () => {
  it("sort numbers as their values sort", () => {
    const numbers = [-Infinity, -1e300, -1, -0.5, -5e-324, 0, 5e-324, 3, 1e21, Infinity];
    const keys = numbers.map((n) => indexKey(n)!);
    expect([...keys].sort(compareStrings)).toEqual(keys);
    expect(indexKey(-0)).toBe(indexKey(0));
    expect(indexKey(0)).toBe("28000000000000000");
    expect(indexKey(-1)).toBe("2400fffffffffffff");
  });

  it("sort times by instant, whatever the spelling", () => {
    const times = [
      "1678-01-01T00:00:00Z",
      "1969-12-31T23:59:59.999Z",
      "2024-01-01T00:00:00+01:00",
      "2024-01-01T00:00:00.5Z",
      "2261-12-31T23:59:59Z",
    ];
    const keys = times.map((t) => indexKey(t)!);
    expect([...keys].sort(compareStrings)).toEqual(keys);
    expect(indexKey("2024-01-01T00:00:00Z")).toBe("4021704067200000000000");
    expect(indexKey("2023-12-31T21:00:00-03:00")).toBe(indexKey("2024-01-01T00:00:00.000Z"));
  });

  it.each([
    [undefined, "0"],
    [null, "1"],
    ["abc", "3abc"],
    [true, "71"],
    [false, "70"],
    [{ a: 1 }, null],
    [[1], null],
  ])("of %j is %j", (value, key) => {
    expect(indexKey(value)).toBe(key);
  });

  it("agree with the value order across kinds", () => {
    const values = [null, -1, 2, "a", "2024-01-01T00:00:00Z", false, true];
    const byKey = [...values].sort((a, b) => compareStrings(indexKey(a)!, indexKey(b)!));
    const byValue = [...values].sort((a, b) => compareValues(a, b));
    expect(byKey).toEqual(byValue);
  });
});

describe("keys of a document", () => {
  const S = KEY_SEPARATOR;

  it.each([
    ["a single value", { due: 3 }, "due", [indexKey(3)]],
    ["no value", { other: 1 }, "due", []],
    [
      "array elements, distinct, indexable only",
      { t: ["x", "y", "x", { o: 1 }, [2]] },
      "t",
      ["3x", "3y"],
    ],
    [
      "a path through an array of objects",
      { a: [{ b: 1 }, { b: 2 }, { c: 3 }] },
      "a.b",
      [indexKey(1), indexKey(2)],
    ],
    [
      "a composite with an array",
      { a: 1, b: ["x", "y"] },
      "a,b",
      [`${indexKey(1)}${S}3x`, `${indexKey(1)}${S}3y`],
    ],
    ["a composite missing its second path", { a: 1 }, "a,b", [`${indexKey(1)}${S}0`]],
    ["a composite missing both", {}, "a,b", [`0${S}0`]],
    ["null is indexed", { a: null }, "a", ["1"]],
  ])("%s", (_, doc, spec, keys) => {
    expect(docKeys(doc, spec)).toEqual(keys);
  });

  it("counts for uniqueness only when no part is missing or null", () => {
    expect(countsForUnique(`3x${S}71`)).toBe(true);
    expect(countsForUnique(`3x${S}0`)).toBe(false);
    expect(countsForUnique("1")).toBe(false);
    expect(countsForUnique("30")).toBe(true); // the string "0", not missing
  });
});
