import { describe, expect, it } from "vitest";
import { TRAVEL_ROUTES, WORLDS } from "../../course";
import { buildAtlas, buildWorld, WORLD_OFFSETS } from "./atlas";
import {
  arrivalPoint,
  doorOf,
  findPath,
  isWalkable,
  placesIn,
  regionById,
  ridesOf,
  tripOf,
} from "./geometry";
import { LAYOUTS } from "./layouts";
import { BUILDING_KINDS, Tile } from "./types";
import type { GameMap, Point } from "./types";

/** What each world must hold: sizes, starts and counts of its layout. */
const WORLD_TABLE = [
  {
    id: "w0",
    w: 110,
    h: 64,
    start: [19.5, 16.5],
    islands: 4,
    buildings: 31,
    doors: 18,
    pads: 29,
    npcs: 18,
    special: ["settings"],
  },
  {
    id: "w1",
    w: 80,
    h: 66,
    start: [6.5, 28.5],
    islands: 6,
    buildings: 30,
    doors: 10,
    pads: 8,
    npcs: 8,
    special: ["school", "library", "port"],
  },
  {
    id: "w2",
    w: 80,
    h: 48,
    start: [8.5, 24.5],
    islands: 4,
    buildings: 11,
    doors: 7,
    pads: 4,
    npcs: 3,
    special: ["port", "airport"],
  },
  {
    id: "w3",
    w: 80,
    h: 48,
    start: [19.5, 14.5],
    islands: 2,
    buildings: 37,
    doors: 14,
    pads: 9,
    npcs: 11,
    special: ["airport"],
  },
  {
    id: "w4",
    w: 140,
    h: 68,
    start: [108.5, 20.5],
    islands: 5,
    buildings: 43,
    doors: 20,
    pads: 7,
    npcs: 16,
    special: ["airport"],
  },
  {
    id: "w5",
    w: 100,
    h: 62,
    start: [20.5, 14.5],
    islands: 3,
    buildings: 33,
    doors: 16,
    pads: 6,
    npcs: 8,
    special: ["airport"],
  },
] as const;

/** The people who live in each world. */
const CAST: Readonly<Record<string, readonly string[]>> = {
  w0: [
    "pip",
    "pepper",
    "dotty",
    "granny",
    "bun",
    "jojo",
    "tick",
    "marina",
    "zuzu",
    "skye",
    "toast",
    "fern",
    "finn",
    "luna",
    "mop",
    "bibi",
    "melody",
    "gus",
  ],
  w1: ["leo", "mabel", "rosa", "marlow", "farmer", "coco", "ada", "nia"],
  w2: ["okafor", "yuki", "sam"],
  w3: [
    "poppy",
    "reggie",
    "nigel",
    "nell",
    "arthur",
    "hugo",
    "ollie",
    "imogen",
    "singh",
    "priya",
    "whitby",
  ],
  w4: [
    "tony",
    "grace",
    "jackson",
    "hank",
    "maya",
    "brooke",
    "sky",
    "kai",
    "lena",
    "ruiz",
    "earl",
    "ruth",
    "diego",
    "mia",
    "zoe",
    "walt",
  ],
  w5: ["jiwoo", "park", "kim", "sooah", "minjun", "hyunwoo", "yuna", "go"],
};

const worlds = new Map<string, GameMap>(WORLD_TABLE.map((row) => [row.id, buildWorld(row.id)]));
const world = (id: string) => worlds.get(id) as GameMap;
const tile = (p: Point) => ({ x: Math.floor(p.x), y: Math.floor(p.y) });

function reachable(m: GameMap, from: Point, to: Point): boolean {
  return findPath(m, tile(from), to) !== undefined;
}

describe("the written layouts", () => {
  it.each(WORLD_TABLE)("$id has the size, start and counts of its table", (row) => {
    const layout = LAYOUTS[row.id];
    const m = world(row.id);
    expect([m.w, m.h]).toEqual([row.w, row.h]);
    expect([m.start.x, m.start.y]).toEqual(row.start);
    expect(layout?.islands).toHaveLength(row.islands);
    expect(m.buildings).toHaveLength(row.buildings);
    expect(m.places.filter((p) => p.kind === "door")).toHaveLength(row.doors);
    expect(m.places.filter((p) => p.kind === "pad")).toHaveLength(row.pads);
    expect(m.npcs.map((n) => n.id).sort()).toEqual(CAST[row.id]?.map((n) => `npc-${n}`).sort());
    for (const id of row.special) expect(m.places.filter((p) => p.id === id)).toHaveLength(1);
  });

  it("builds the same tiles every time", () => {
    for (const row of WORLD_TABLE) {
      const again = buildWorld(row.id);
      const first = world(row.id);
      expect(again.ground).toEqual(first.ground);
      expect(again.blocked).toEqual(first.blocked);
      expect(again.deco).toEqual(first.deco);
      expect(again.river).toEqual(first.river);
    }
  });

  it("gives every level of the course exactly one place in its own world: a pad for a lesson, a door for a talk", () => {
    for (const w of WORLDS) {
      const m = world(w.id);
      for (const level of w.levels) {
        const places = m.places.filter((p) => p.id === level.id);
        expect(places, level.id).toHaveLength(1);
        expect(places[0]?.kind, level.id).toBe(level.kind === "lesson" ? "pad" : "door");
      }
      const levelIds = new Set(w.levels.map((l) => l.id));
      const others = m.places.filter((p) => !levelIds.has(p.id)).map((p) => p.id);
      expect(
        others.every((id) => ["port", "airport", "school", "library", "settings"].includes(id)),
      ).toBe(true);
    }
  });

  it.each(WORLD_TABLE)(
    "$id: the start is walkable and every place is reachable on foot from it",
    ({ id }) => {
      const m = world(id);
      expect(isWalkable(m, Math.floor(m.start.x), Math.floor(m.start.y))).toBe(true);
      for (const p of m.places) {
        const t = tile(p);
        const candidates = [t, { x: t.x, y: t.y + 1 }, { x: t.x, y: t.y + 2 }];
        const ok = candidates.some((c) => isWalkable(m, c.x, c.y) && reachable(m, m.start, c));
        expect(ok, `${p.id} at ${t.x},${t.y}`).toBe(true);
      }
    },
  );

  it.each(WORLD_TABLE)("$id: every door lies at its building", ({ id }) => {
    const m = world(id);
    for (const door of m.places.filter((p) => p.kind === "door")) {
      const owners = m.buildings.filter((b) => doorOf(m, b) === door);
      expect(owners, door.id).toHaveLength(1);
    }
  });

  it.each(WORLD_TABLE)(
    "$id: every character stands on land of its own with a free side that can be reached",
    ({ id }) => {
      const m = world(id);
      for (const n of m.npcs) {
        const t = tile(n);
        expect(m.ground[t.y * m.w + t.x], n.id).not.toBe(Tile.Water);
        const covered = m.buildings.some(
          (b) => t.x >= b.x && t.x < b.x + b.w && t.y >= b.y && t.y < b.y + b.h,
        );
        expect(covered, n.id).toBe(false);
        expect(m.deco[t.y * m.w + t.x], n.id).toBe(0);
        const sides = [
          { x: t.x, y: t.y + 1 },
          { x: t.x - 1, y: t.y },
          { x: t.x + 1, y: t.y },
          { x: t.x, y: t.y - 1 },
        ];
        expect(
          sides.some((s) => isWalkable(m, s.x, s.y) && reachable(m, m.start, s)),
          n.id,
        ).toBe(true);
      }
    },
  );

  it.each(WORLD_TABLE)(
    "$id: buildings are known kinds, inside the world, apart, and off the roads",
    ({ id }) => {
      const m = world(id);
      const taken = new Map<number, string>();
      for (const b of m.buildings) {
        expect(BUILDING_KINDS, b.kind).toContain(b.kind);
        for (let y = b.y; y < b.y + b.h; y++) {
          for (let x = b.x; x < b.x + b.w; x++) {
            const where = `${b.kind} at ${x},${y}`;
            expect(x >= 0 && y >= 0 && x < m.w && y < m.h, where).toBe(true);
            const i = y * m.w + x;
            expect(taken.get(i), where).toBeUndefined();
            taken.set(i, b.kind);
            const g = m.ground[i];
            if (b.kind === "boat") expect(g, where).toBe(Tile.Water);
            else expect([Tile.Sand, Tile.Grass], where).toContain(g);
          }
        }
      }
    },
  );
});

describe("the atlas", () => {
  const atlas = buildAtlas();

  it("holds the six worlds at their offsets, 342 by 189 tiles", () => {
    expect([atlas.w, atlas.h]).toEqual([342, 189]);
    expect(atlas.regions.map((r) => [r.id, r.x, r.y])).toEqual(
      Object.entries(WORLD_OFFSETS).map(([id, o]) => [id, o.x, o.y]),
    );
    const w3 = world("w3");
    const o = WORLD_OFFSETS["w3"] as Point;
    expect(atlas.ground[(o.y + 10) * atlas.w + o.x + 10]).toBe(w3.ground[10 * w3.w + 10]);
  });

  it("joins Neverland and Farm Island on foot over the great bridge", () => {
    const w0 = regionById(atlas, "w0");
    const w1 = regionById(atlas, "w1");
    expect(w0 && w1).toBeTruthy();
    if (!w0 || !w1) return;
    const path = findPath(atlas, tile(w0.start), tile(w1.start));
    expect(path).toBeDefined();
    expect(path?.some((p) => p.x === 120 && (p.y === 146 || p.y === 147))).toBe(true);
    expect(atlas.buildings.filter((b) => b.kind === "pylon").map((b) => [b.x, b.y])).toEqual([
      [110, 145],
      [121, 145],
    ]);
  });

  it("gives every world its own ride near the start, and the extra rides where they fit", () => {
    const kinds = atlas.regions.map((r) => ridesOf(atlas, r).map((ride) => ride.kind));
    expect(kinds).toEqual([
      ["bike", "bike"],
      ["tractor"],
      ["bike"],
      ["car", "bus"],
      ["car"],
      ["car"],
    ]);
  });

  it("has a voyage for every travel route, and none from a world without the vehicle", () => {
    for (const [kind, routes] of Object.entries(TRAVEL_ROUTES)) {
      const vehicle = kind === "port" ? "boat" : "plane";
      for (const [from, tos] of Object.entries(routes)) {
        for (const to of tos)
          expect(tripOf(atlas, vehicle, from, to), `${from} ${to}`).toBeDefined();
      }
      for (const r of atlas.regions) {
        const has = placesIn(atlas, r).some((p) => p.id === kind);
        const vehicles = atlas.buildings.filter(
          (b) =>
            b.kind === vehicle && b.x >= r.x && b.x < r.x + r.w && b.y >= r.y && b.y < r.y + r.h,
        );
        expect(vehicles.length, `${r.id} ${vehicle}`).toBe(has ? 1 : 0);
      }
    }
    expect(tripOf(atlas, "boat", "w0", "w2")).toBeUndefined();
    expect(tripOf(atlas, "plane", "w1", "w3")).toBeUndefined();
  });

  it("lands a traveller at the port or airport both worlds share, else at the start", () => {
    const w2 = regionById(atlas, "w2") as NonNullable<ReturnType<typeof regionById>>;
    expect(arrivalPoint(atlas, "w2", "w1")).toEqual({ x: w2.x + 11, y: w2.y + 23 });
    expect(arrivalPoint(atlas, "w2", "w3")).toEqual({ x: w2.x + 27, y: w2.y + 32 });
    expect(arrivalPoint(atlas, "w2", "w0")).toEqual({ x: w2.x + 8, y: w2.y + 24 });
    expect(arrivalPoint(atlas, "w2")).toEqual({ x: w2.x + 8, y: w2.y + 24 });
  });
});
