import { describe, expect, it } from "vitest";
import { SEEDS, hash2d } from "./hash";

/** The hash worked out in exact integers, reduced to 32 bits after every step. */
function reference(x: number, y: number, seed: number): number {
  const m = (v: bigint) => BigInt.asUintN(32, v);
  let h = m(m(BigInt(x) + BigInt(seed) * 7919n) * 374761393n + BigInt(y) * 668265263n);
  h = m((h ^ (h >> 13n)) * 1274126177n);
  return Number(h ^ (h >> 16n)) / 4294967296;
}

describe("hash2d", () => {
  it("is 0 at the origin with no seed", () => {
    expect(hash2d(0, 0)).toBe(0);
    expect(hash2d(0, 0, 0)).toBe(0);
  });

  const inputs: [number, number][] = [
    [1, 0],
    [0, 1],
    [-1, -1],
    [-342, 189],
    [5471, 3023],
    [2147483647, -2147483648],
    [123456, 654321],
  ];
  const seeds = Object.values(SEEDS);

  it.each(inputs)("matches the 32-bit definition at (%i, %i) for every seed in use", (x, y) => {
    for (const seed of [0, ...seeds]) {
      const h = hash2d(x, y, seed);
      expect(h).toBe(reference(x, y, seed));
      expect(h).toBeGreaterThanOrEqual(0);
      expect(h).toBeLessThan(1);
    }
  });

  it("stays in [0, 1) over a whole atlas of tiles and spreads evenly", () => {
    let sum = 0;
    let n = 0;
    for (let y = 0; y < 189; y++) {
      for (let x = 0; x < 342; x++) {
        const h = hash2d(x, y, SEEDS.treeDensity);
        expect(h >= 0 && h < 1).toBe(true);
        sum += h;
        n++;
      }
    }
    expect(sum / n).toBeGreaterThan(0.48);
    expect(sum / n).toBeLessThan(0.52);
  });
});
