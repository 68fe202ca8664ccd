import { describe, expect, it } from "vitest";
import { canonicalJson, canonicalNumber, compareStrings } from "./canonical";
import {
  compareValues,
  Kind,
  kindOf,
  parseTime,
  timeFromMs,
  timeText,
  valuesEqual,
} from "./values";

describe("value kinds and their order", () => {
  it("orders one value of each kind by kind number", () => {
    const ascending = [
      undefined,
      null,
      -5,
      10,
      "10",
      "2024-01-01T00:00:00Z",
      { a: 1 },
      [1],
      false,
      true,
    ];
    // Sorting positions: Array.prototype.sort never hands undefined to the comparator.
    const order = ascending.map((_, i) => i).reverse();
    order.sort((i, j) => compareValues(ascending[i], ascending[j]));
    expect(order).toEqual(ascending.map((_, i) => i));
    expect(ascending.map((v) => kindOf(v))).toEqual([0, 1, 2, 2, 3, 4, 5, 6, 7, 7]);
  });

  it.each([
    [10, "10", false],
    [0, -0, true],
    [null, undefined, false],
    ["2024-01-01T00:00:00Z", "2024-01-01T00:00:00.000000000Z", true],
    ["2024-01-01T00:00:00Z", "2023-12-31T21:00:00-03:00", true],
    ["2024-01-01T00:00:00.5Z", "2024-01-01T00:00:00.500Z", true],
    ["2024-01-01T00:00:00.5Z", "2024-01-01T00:00:00.05Z", false],
    [{ b: 1, a: [1, 2] }, { a: [1, 2], b: 1 }, true],
    [[1, 2], [2, 1], false],
  ])("equality of %j and %j is %s", (a, b, equal) => {
    expect(valuesEqual(a, b)).toBe(equal);
  });

  it("orders strings by code point, not by UTF-16 unit", () => {
    // U+FF5E is below U+1F600 as a code point, above its leading surrogate D83D as a unit.
    expect(compareStrings("\uff5e", "\u{1f600}")).toBe(-1);
    expect(compareValues("\u{1f600}", "\uff5e")).toBe(1);
    expect(compareStrings("ab", "abc")).toBe(-1);
    expect(compareStrings("b", "abc")).toBe(1);
  });

  it("orders times by instant across offsets, and `_id` values as plain strings", () => {
    expect(compareValues("2024-01-01T00:00:00+01:00", "2023-12-31T23:30:00Z")).toBe(-1);
    expect(compareValues("2024-01-01T00:00:00+01:00", "2023-12-31T23:30:00Z", true)).toBe(1);
    expect(kindOf("2024-01-01T00:00:00Z", true)).toBe(Kind.string);
  });

  it("orders objects and arrays by canonical text", () => {
    expect(compareValues({ a: 2 }, { a: 10 })).toBe(1); // '{"a":2}' > '{"a":10}' as text
    expect(compareValues([1, 2], [1, 2, 0])).toBe(1); // "]" comes after ","
    expect(compareValues({ a: 1 }, { b: 0 })).toBe(-1);
  });
});

describe("time values", () => {
  it.each([
    ["2024-02-30T00:00:00Z", "no 30 February"],
    ["2023-02-29T00:00:00Z", "not a leap year"],
    ["1600-01-01T00:00:00Z", "before 1678"],
    ["2262-01-01T00:00:00Z", "after 2261"],
    ["1678-01-01T00:30:00+01:00", "before 1678 once in UTC"],
    ["2024-01-01T24:00:00Z", "hour 24"],
    ["2024-01-01T23:59:60Z", "leap second"],
    ["2024-01-01T00:00:00+24:00", "offset hour 24"],
    ["2024-01-01 00:00:00Z", "blank for T"],
    ["2024-01-01T00:00:00", "no zone"],
    ["2024-01-01T00:00:00.Z", "empty fraction"],
    ["2024-01-01T00:00:00.1234567890Z", "ten fraction digits"],
    ["2024-1-01T00:00:00Z", "one-digit month"],
  ])("%s stays a plain string (%s)", (text) => {
    expect(parseTime(text)).toBeNull();
    expect(kindOf(text)).toBe(Kind.string);
  });

  it.each([
    ["2024-01-01t00:00:00z", { s: 1704067200, ns: 0 }],
    ["1678-01-01T00:00:00Z", { s: -9214560000, ns: 0 }],
    ["2261-12-31T23:59:59.999999999Z", { s: 9214646399, ns: 999999999 }],
    ["2024-02-29T12:00:00.25+05:30", { s: 1709188200, ns: 250000000 }],
    ["1969-12-31T23:59:59.1Z", { s: -1, ns: 100000000 }],
  ])("%s is the instant %j", (text, t) => {
    expect(parseTime(text)).toEqual(t);
  });

  it.each([
    [{ s: 1704067200, ns: 0 }, "2024-01-01T00:00:00Z"],
    [{ s: 1704067200, ns: 120000000 }, "2024-01-01T00:00:00.12Z"],
    [{ s: -1, ns: 1 }, "1969-12-31T23:59:59.000000001Z"],
  ])("canonical text of %j is %s", (t, text) => {
    expect(timeText(t)).toBe(text);
    expect(parseTime(text)).toEqual(t);
  });

  it("turns milliseconds into seconds and nanoseconds, also before 1970", () => {
    expect(timeFromMs(1704067200123)).toEqual({ s: 1704067200, ns: 123000000 });
    expect(timeFromMs(-1)).toEqual({ s: -1, ns: 999000000 });
  });
});

describe("canonical JSON", () => {
  it.each([
    [0, "0"],
    [-0, "0"],
    [1, "1"],
    [-2.5, "-2.5"],
    [0.1, "0.1"],
    [0.0001, "0.0001"],
    [0.00001, "1e-05"],
    [0.000012345, "1.2345e-05"],
    [1e20, "100000000000000000000"],
    [1e21, "1e+21"],
    [2.5e21, "2.5e+21"],
    [1.7976931348623157e308, "1.7976931348623157e+308"],
    [5e-324, "5e-324"],
  ])("writes %s as %s", (n, text) => {
    expect(canonicalNumber(n)).toBe(text);
  });

  it("sorts keys by code point at every depth and drops undefined fields", () => {
    const value = { b: [true, null, { z: 1, "\u{1f600}": 2, "\uff5e": 3 }], a: "x", u: undefined };
    expect(canonicalJson(value)).toBe('{"a":"x","b":[true,null,{"z":1,"\uff5e":3,"\u{1f600}":2}]}');
    expect(canonicalJson(undefined)).toBe("null");
  });
});
