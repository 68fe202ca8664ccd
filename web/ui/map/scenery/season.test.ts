import { describe, expect, it } from "vitest";
import { SEASON_TEXTS, nightLevel, seasonOf, weatherLevel } from "./season";

const day = (month: number, d = 15) => new Date(2026, month, d, 12, 0);
const at = (h: number, m: number) => new Date(2026, 5, 1, h, m);

describe("seasonOf", () => {
  it.each([
    ["BR", 6, "rain"],
    ["CA", 0, "snow"],
    ["AU", 0, "summer"],
    ["DE", 9, "autumn"],
    ["AR", 3, "autumn"],
    ["GB", 0, "rain"],
    ["KR", 11, "snow"],
    ["US", 4, "spring"],
    ["NZ", 9, "spring"],
    ["ZA", 6, "rain"],
  ] as const)("%s in month %i is %s", (country, month, season) => {
    expect(seasonOf(country, day(month))).toBe(season);
  });

  it("takes Brazil when the country is not known", () => {
    expect(seasonOf(undefined, day(6))).toBe("rain");
    expect(seasonOf("", day(0))).toBe("summer");
  });

  it("names both winters Winter", () => {
    expect(SEASON_TEXTS.rain.name).toBe("Winter");
    expect(SEASON_TEXTS.snow.about).toBe("Snow falls and the ground is white.");
  });
});

describe("nightLevel", () => {
  it.each([
    [18, 30, 0.5],
    [12, 0, 0],
    [4, 59, 1],
    [19, 30, 1],
    [17, 30, 0],
    [6, 0, 0.5],
    [7, 0, 0],
    [0, 0, 1],
  ])("%i:%i is %f", (h, m, level) => {
    expect(nightLevel(at(h, m))).toBeCloseTo(level);
  });

  it("stays daylight with night turned off", () => {
    for (const h of [0, 4, 19, 23]) expect(nightLevel(at(h, 0), false)).toBe(0);
  });
});

describe("weatherLevel", () => {
  const r = (a: number, b: number) => {
    const v = Math.sin(a * 127.1 + b * 311.7) * 43758.5453;
    return v - Math.floor(v);
  };
  const level = (k: number) => (r(k, 31) > 0.45 ? 0 : 0.35 + r(k, 32) * 0.65);

  it("holds each 150 s cycle's level after its first 25 s", () => {
    for (let k = 0; k < 40; k++) {
      expect(weatherLevel(k * 150 + 25)).toBeCloseTo(level(k));
      expect(weatherLevel(k * 150 + 149)).toBeCloseTo(level(k));
    }
  });

  it("eases from the last cycle's level over the first 25 s", () => {
    const k = Array.from({ length: 60 }, (_, i) => i).find((i) => level(i) !== level(i - 1)) ?? 1;
    expect(weatherLevel(k * 150)).toBeCloseTo(level(k - 1));
    expect(weatherLevel(k * 150 + 12.5)).toBeCloseTo((level(k - 1) + level(k)) / 2);
  });

  it("has clear cycles and cycles of weather, all within 0 to 1", () => {
    const levels = Array.from({ length: 100 }, (_, k) => weatherLevel(k * 150 + 30));
    expect(levels.some((v) => v === 0)).toBe(true);
    expect(levels.some((v) => v >= 0.35)).toBe(true);
    expect(levels.every((v) => v >= 0 && v <= 1)).toBe(true);
  });
});
