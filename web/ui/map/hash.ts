/**
 * The one source of variety on the map: a hash of a tile's coordinates and a seed, in [0, 1).
 * Every product and sum wraps at 32 bits, so every device computes the same map.
 */
export function hash2d(x: number, y: number, seed = 0): number {
  let h = Math.imul((x + Math.imul(seed, 7919)) | 0, 374761393) + Math.imul(y, 668265263);
  h |= 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

/** Seeds of the hash, one per use, so that uses do not repeat each other's patterns. */
export const SEEDS = {
  coast: 1,
  treeDensity: 2,
  treeKind: 3,
  groundSpeckleA: 5,
  groundSpeckleB: 6,
  groundSpeckleC: 7,
  groundThing: 9,
  cactus: 14,
  streetLamp: 21,
  litWindow: 22,
} as const;
