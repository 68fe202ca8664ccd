import { buildFromLayout } from "./generate";
import { LAYOUTS } from "./layouts";
import { Tile } from "./types";
import type { Building, GameMap, Point, Region } from "./types";

/** Where each world lies on the atlas, in tiles, in map order. */
export const WORLD_OFFSETS: Readonly<Record<string, { readonly x: number; readonly y: number }>> = {
  w0: { x: 2, y: 98 },
  w1: { x: 130, y: 119 },
  w2: { x: 148, y: 66 },
  w3: { x: 154, y: 4 },
  w4: { x: 6, y: 20 },
  w5: { x: 234, y: 36 },
};

/** Sea kept beyond the farthest worlds. */
const ATLAS_MARGIN = { right: 8, bottom: 4 } as const;

/** The long bridge that joins Neverland's east coast to Farm Island, on two rows of the atlas. */
export const GREAT_BRIDGE = { rows: [146, 147], fromX: 111, toX: 130 } as const;
const PYLONS: readonly Building[] = [
  { kind: "pylon", x: 110, y: 145, w: 1, h: 1 },
  { kind: "pylon", x: 121, y: 145, w: 1, h: 1 },
];

/**
 * Neverland's end of the great bridge: the westmost bridge tile of its upper row, where the
 * learner steps onto it (the row's first tile when the map has no bridge there).
 */
export function greatBridgeEnd(map: GameMap): Point {
  const y = GREAT_BRIDGE.rows[0];
  for (let x = GREAT_BRIDGE.fromX; x <= GREAT_BRIDGE.toX; x++) {
    if (map.ground[y * map.w + x] === Tile.Bridge) return { x, y };
  }
  return { x: GREAT_BRIDGE.fromX, y };
}

/** One world's map; an id without a layout gets Farm Island's. */
export function buildWorld(id: string): GameMap {
  const layout = LAYOUTS[id];
  if (layout !== undefined) return buildFromLayout(id, layout);
  return buildFromLayout(id, LAYOUTS["w1"] as NonNullable<(typeof LAYOUTS)["w1"]>);
}

/** All six worlds on one map at their offsets, joined by the great bridge. */
export function buildAtlas(): GameMap {
  const worlds = Object.keys(WORLD_OFFSETS).map((id) => buildWorld(id));
  const offsetOf = (id: string) => WORLD_OFFSETS[id] as { x: number; y: number };
  const w = Math.max(...worlds.map((m) => offsetOf(m.id).x + m.w)) + ATLAS_MARGIN.right;
  const h = Math.max(...worlds.map((m) => offsetOf(m.id).y + m.h)) + ATLAS_MARGIN.bottom;
  const ground = new Uint8Array(w * h);
  const river = new Uint8Array(w * h);
  const blocked = new Uint8Array(w * h);
  const deco = new Uint8Array(w * h);
  const buildings: Building[] = [];
  const places: GameMap["places"][number][] = [];
  const npcs: GameMap["npcs"][number][] = [];
  const regions: Region[] = [];

  for (const m of worlds) {
    const o = offsetOf(m.id);
    for (let y = 0; y < m.h; y++) {
      const from = y * m.w;
      const to = (y + o.y) * w + o.x;
      ground.set(m.ground.subarray(from, from + m.w), to);
      river.set(m.river.subarray(from, from + m.w), to);
      blocked.set(m.blocked.subarray(from, from + m.w), to);
      deco.set(m.deco.subarray(from, from + m.w), to);
    }
    for (const b of m.buildings) buildings.push({ ...b, x: b.x + o.x, y: b.y + o.y });
    for (const p of m.places) places.push({ ...p, x: p.x + o.x, y: p.y + o.y });
    for (const n of m.npcs) npcs.push({ ...n, x: n.x + o.x, y: n.y + o.y });
    regions.push({
      id: m.id,
      theme: m.theme,
      x: o.x,
      y: o.y,
      w: m.w,
      h: m.h,
      start: { x: m.start.x + o.x, y: m.start.y + o.y },
    });
  }

  for (const y of GREAT_BRIDGE.rows) {
    for (let x = GREAT_BRIDGE.fromX; x <= GREAT_BRIDGE.toX; x++) {
      const i = y * w + x;
      if (ground[i] !== Tile.Water) continue;
      ground[i] = Tile.Bridge;
      blocked[i] = 0;
      deco[i] = 0;
    }
  }
  for (const p of PYLONS) {
    buildings.push(p);
    blocked[p.y * w + p.x] = 1;
  }

  const first = regions[0] as Region;
  return {
    id: "atlas",
    theme: "island",
    w,
    h,
    ground,
    river,
    blocked,
    deco,
    buildings,
    places,
    npcs,
    start: first.start,
    regions,
  };
}
