import { describe, expect, it } from "vitest";
import { buildAtlas, buildWorld } from "./atlas";
import {
  boardingTile,
  doorOf,
  findPath,
  isWalkable,
  regionAt,
  ridesOf,
  thingAt,
  tripAt,
  tripOf,
} from "./geometry";
import { hash2d } from "./hash";
import { Tile } from "./types";
import type { Building } from "./types";

const harbor = buildWorld("w2");

describe("thingAt on Harbor Town", () => {
  it("finds a building by its footprint and by its drawing above it, counting buildings of its kind", () => {
    expect(thingAt(harbor, 11, 21)).toMatchObject({ kind: "port", seed: 0 });
    expect(thingAt(harbor, 32, 17.5)).toMatchObject({ kind: "house", seed: 0 });
    expect(thingAt(harbor, 37, 29)).toMatchObject({ kind: "house", seed: 1 });
    // The lighthouse is drawn 2.6 tiles above its footprint; a little higher is plain ground.
    expect(thingAt(harbor, 64, 16.5).kind).toBe("lighthouse");
    expect(thingAt(harbor, 64, 16.3).kind).not.toBe("lighthouse");
  });

  it("names the ground with the hash's seed when nothing stands there", () => {
    const t = thingAt(harbor, 30.4, 24.6);
    expect(t).toEqual({ kind: "path", seed: Math.floor(hash2d(30, 24, 9) * 1000) });
    expect(thingAt(harbor, 70.5, 2.5)).toMatchObject({ kind: "water" });
  });

  it("sees a tree from the tile above it, and a flower only on its own row", () => {
    const tree = findDeco((k) => k !== 6);
    const flower = findDeco((k) => k === 6);
    expect(tree && flower).toBeTruthy();
    if (!tree || !flower) return;
    expect(thingAt(harbor, tree.x + 0.5, tree.y - 0.5).seed).toBe(tree.y * harbor.w + tree.x);
    expect(thingAt(harbor, flower.x + 0.5, flower.y + 0.5).kind).toBe("flower");
    expect(thingAt(harbor, flower.x + 0.5, flower.y - 0.5).kind).not.toBe("flower");
  });
});

/** The first decoration whose code passes, with no building drawn over it or the tile above. */
function findDeco(pick: (code: number) => boolean): { x: number; y: number } | undefined {
  for (let y = 1; y < harbor.h; y++) {
    for (let x = 0; x < harbor.w; x++) {
      const code = harbor.deco[y * harbor.w + x] as number;
      if (code === 0 || !pick(code)) continue;
      if (harbor.deco[(y - 1) * harbor.w + x] !== 0) continue;
      if (thingAt(harbor, x + 0.5, y - 0.5).building !== undefined) continue;
      return { x, y };
    }
  }
  return undefined;
}

describe("doors, paths and walking on Harbor Town", () => {
  it("finds each door from its building", () => {
    const port = harbor.buildings.find((b) => b.kind === "port") as Building;
    expect(doorOf(harbor, port)?.id).toBe("port");
    const airport = harbor.buildings.find((b) => b.kind === "airport") as Building;
    expect(doorOf(harbor, airport)?.id).toBe("airport");
    const house = harbor.buildings.find((b) => b.kind === "house") as Building;
    expect(doorOf(harbor, house)).toBeUndefined();
  });

  it("searches paths breadth first, trying right, left, down, up", () => {
    const path = findPath(harbor, { x: 8, y: 24 }, { x: 12, y: 25 });
    expect(path).toEqual([
      { x: 8, y: 24 },
      { x: 9, y: 24 },
      { x: 10, y: 24 },
      { x: 11, y: 24 },
      { x: 12, y: 24 },
      { x: 12, y: 25 },
    ]);
    expect(findPath(harbor, { x: 8, y: 24 }, { x: 0, y: 0 })).toBeUndefined();
    expect(findPath(harbor, { x: 8, y: 24 }, { x: 10, y: 21 })).toBeUndefined();
  });

  it("lets nobody walk on water or a blocked tile", () => {
    expect(isWalkable(harbor, 8, 24)).toBe(true);
    expect(isWalkable(harbor, 10, 21)).toBe(false);
    expect(isWalkable(harbor, 0, 0)).toBe(false);
    expect(isWalkable(harbor, -1, 24)).toBe(false);
    expect(harbor.ground[24 * harbor.w + 8]).toBe(Tile.Path);
  });
});

describe("rides, boarding and voyages on the atlas", () => {
  const atlas = buildAtlas();
  const w2 = atlas.regions.find((r) => r.id === "w2");

  it("parks Harbor Town's bike on the road near the start, at least two and a half tiles away", () => {
    expect(w2).toBeDefined();
    if (!w2) return;
    const [bike] = ridesOf(atlas, w2);
    expect(bike?.kind).toBe("bike");
    const tx = ((bike?.x ?? 0) - 8) / 16;
    const ty = ((bike?.y ?? 0) - 14) / 16;
    const d = Math.hypot(tx - Math.floor(w2.start.x), ty - Math.floor(w2.start.y));
    expect(d).toBeGreaterThanOrEqual(2.5);
    expect([Tile.Path, Tile.Bridge]).toContain(atlas.ground[ty * atlas.w + tx]);
    expect(regionAt(atlas, tx, ty)?.id).toBe("w2");
  });

  it("walks to the reachable tile nearest the boat, within seven tiles", () => {
    expect(w2).toBeDefined();
    if (!w2) return;
    const boat = atlas.buildings.find(
      (b) => b.kind === "boat" && regionAt(atlas, b.x, b.y)?.id === "w2",
    ) as Building;
    const player = { x: w2.x + 30, y: w2.y + 24 };
    const tile = boardingTile(atlas, boat, player);
    expect(tile).toBeDefined();
    if (!tile) return;
    expect(isWalkable(atlas, tile.x, tile.y)).toBe(true);
    expect(findPath(atlas, player, tile)).toBeDefined();
    expect(Math.abs(tile.x - (boat.x + 1.5))).toBeLessThanOrEqual(7.5);
    // Walled off, nothing is reachable.
    expect(boardingTile(atlas, boat, { x: 0, y: 0 })).toBeUndefined();
  });

  it("eases a voyage in and out over its length at the vehicle's speed", () => {
    const trip = tripOf(atlas, "boat", "w1", "w2");
    expect(trip).toBeDefined();
    if (!trip) return;
    const length = Math.hypot(trip.to.x - trip.from.x, trip.to.y - trip.from.y);
    expect(trip.duration).toBeCloseTo(Math.max(2.5, length / 70));
    expect(tripAt(trip, 0)).toEqual({ ...trip.from, done: false });
    const mid = tripAt(trip, trip.duration / 2);
    expect(mid.x).toBeCloseTo((trip.from.x + trip.to.x) / 2);
    expect(tripAt(trip, trip.duration * 0.1).x - trip.from.x).toBeCloseTo(
      (trip.to.x - trip.from.x) * 0.028,
    );
    expect(tripAt(trip, trip.duration + 5)).toEqual({ ...trip.to, done: true });
    expect(trip.heading).toBeCloseTo(Math.atan2(trip.to.y - trip.from.y, trip.to.x - trip.from.x));
    const plane = tripOf(atlas, "plane", "w3", "w2");
    expect(plane?.duration).toBeCloseTo(
      Math.max(
        2.5,
        Math.hypot(
          (plane?.to.x ?? 0) - (plane?.from.x ?? 0),
          (plane?.to.y ?? 0) - (plane?.from.y ?? 0),
        ) / 300,
      ),
    );
  });
});
