import { SEEDS, hash2d } from "./hash";
import { DECO_KINDS, Tile } from "./types";
import type { Building, DecoKind, Ellipse, GameMap, Layout, Npc, Theme } from "./types";

const DEFAULT_SIZE = { w: 80, h: 48 } as const;

/** Tree density by theme: the share of free grass that grows a tree. */
const TREE_DENSITY: Readonly<Record<Theme, number>> = {
  city: 0.035,
  korea: 0.07,
  island: 0.09,
  usa: 0.09,
};
const FLOWER_SHARE = 0.06;
const CACTUS_SHARE = 0.07;
/** How far the coast wanders in and out of an island's ellipse. */
const COAST_WOBBLE = 0.14;

export function decoCode(kind: DecoKind): number {
  return DECO_KINDS.indexOf(kind) + 1;
}

export function decoKind(code: number): DecoKind | undefined {
  return code === 0 ? undefined : DECO_KINDS[code - 1];
}

function ellipseValue(e: Ellipse, x: number, y: number): number {
  const dx = (x - e.cx) / e.rx;
  const dy = (y - e.cy) / e.ry;
  return dx * dx + dy * dy;
}

/** Grids of one world under construction, with the helpers the steps share. */
class Grid {
  readonly ground: Uint8Array;
  readonly river: Uint8Array;
  readonly blocked: Uint8Array;
  readonly deco: Uint8Array;

  constructor(
    readonly w: number,
    readonly h: number,
  ) {
    const n = w * h;
    this.ground = new Uint8Array(n); // all Water
    this.river = new Uint8Array(n);
    this.blocked = new Uint8Array(n);
    this.deco = new Uint8Array(n);
  }

  inside(x: number, y: number): boolean {
    return x >= 0 && y >= 0 && x < this.w && y < this.h;
  }

  /** Outside the world counts as water. */
  at(x: number, y: number): number {
    return this.inside(x, y) ? (this.ground[y * this.w + x] as number) : Tile.Water;
  }

  paintRoad(x: number, y: number): void {
    if (!this.inside(x, y)) return;
    const i = y * this.w + x;
    const was = this.ground[i];
    this.ground[i] = was === Tile.Water || was === Tile.Bridge ? Tile.Bridge : Tile.Path;
  }

  /** A path or bridge tile within `r` tiles (a square around the tile). */
  roadNear(x: number, y: number, r: number): boolean {
    for (let dy = -r; dy <= r; dy++) {
      for (let dx = -r; dx <= r; dx++) {
        const t = this.at(x + dx, y + dy);
        if (t === Tile.Path || t === Tile.Bridge) return true;
      }
    }
    return false;
  }

  sandNear(x: number, y: number, r: number): boolean {
    for (let dy = -r; dy <= r; dy++) {
      for (let dx = -r; dx <= r; dx++) {
        if (this.inside(x + dx, y + dy) && this.at(x + dx, y + dy) === Tile.Sand) return true;
      }
    }
    return false;
  }
}

/** Inside a building's margin: one tile beside it, three above (its sprite) and one below. */
function inBuildingMargin(buildings: readonly Building[], x: number, y: number): boolean {
  return buildings.some((b) => x >= b.x - 1 && x <= b.x + b.w && y >= b.y - 3 && y <= b.y + b.h);
}

function nearCharacter(npcs: readonly Npc[], x: number, y: number): boolean {
  return npcs.some((n) => Math.abs(Math.floor(n.x) - x) <= 1 && Math.abs(Math.floor(n.y) - y) <= 2);
}

function treeKind(id: string, theme: Theme, grid: Grid, x: number, y: number): DecoKind {
  const k = hash2d(x, y, SEEDS.treeKind);
  if (theme === "usa") return grid.sandNear(x, y, 4) || k < 0.4 ? "palm" : "oak";
  if (theme === "korea") {
    if (y > 45) return "tangerine";
    if (k < 0.45) return "cherry";
    return k < 0.75 ? "pine" : "oak";
  }
  return (id === "w1" && x > 46 && y < 22) || k < 0.25 ? "pine" : "oak";
}

/** Turns a layout into its tiles, in a fixed order of steps, with no randomness but the hash. */
export function buildFromLayout(id: string, layout: Layout): GameMap {
  const { w, h } = layout.size ?? DEFAULT_SIZE;
  const theme = layout.theme ?? "island";
  const grid = new Grid(w, h);
  const { ground, river, blocked, deco } = grid;

  // Land, with a coast that wobbles in blocks of three tiles.
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const n = (hash2d(Math.floor(x / 3), Math.floor(y / 3), SEEDS.coast) - 0.5) * COAST_WOBBLE;
      if (layout.islands.some((e) => ellipseValue(e, x, y) <= 1 + n))
        ground[y * w + x] = Tile.Grass;
    }
  }

  // Rivers run across the whole world and bend with a sine.
  for (const r of layout.rivers ?? []) {
    for (let x = 0; x < w; x++) {
      const top = r.y - Math.floor(r.width / 2) + Math.round(Math.sin(x / 7));
      for (let y = top; y < top + r.width; y++) {
        if (!grid.inside(x, y) || grid.at(x, y) !== Tile.Grass) continue;
        ground[y * w + x] = Tile.Water;
        river[y * w + x] = 1;
      }
    }
  }

  // Roads are two tiles wide; over water they become bridges.
  for (const line of layout.roads) {
    for (let i = 1; i < line.length; i++) {
      const [x1, y1] = line[i - 1] as readonly [number, number];
      const [x2, y2] = line[i] as readonly [number, number];
      for (let y = Math.min(y1, y2); y <= Math.max(y1, y2) + 1; y++) {
        for (let x = Math.min(x1, x2); x <= Math.max(x1, x2) + 1; x++) grid.paintRoad(x, y);
      }
    }
  }
  for (const [x, y] of layout.stubs) grid.paintRoad(x, y);

  // Coast: grass that touches water, even only at a corner, is sand. Decided before applied.
  const coast: number[] = [];
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (ground[y * w + x] !== Tile.Grass) continue;
      let wet = false;
      for (let dy = -1; dy <= 1 && !wet; dy++) {
        for (let dx = -1; dx <= 1 && !wet; dx++) {
          if ((dx !== 0 || dy !== 0) && grid.at(x + dx, y + dy) === Tile.Water) wet = true;
        }
      }
      if (wet) coast.push(y * w + x);
    }
  }
  for (const i of coast) ground[i] = Tile.Sand;

  const deserts = layout.deserts ?? [];
  for (const e of [...(layout.beaches ?? []), ...deserts]) {
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        if (ground[y * w + x] === Tile.Grass && ellipseValue(e, x, y) <= 1)
          ground[y * w + x] = Tile.Sand;
      }
    }
  }

  // Buildings stand on their footprint; boats lie on the water and block nothing.
  for (const b of layout.buildings) {
    if (b.kind === "boat") continue;
    for (let y = b.y; y < b.y + b.h; y++) {
      for (let x = b.x; x < b.x + b.w; x++) if (grid.inside(x, y)) blocked[y * w + x] = 1;
    }
  }

  const density = TREE_DENSITY[theme];
  const free = (x: number, y: number) =>
    !grid.roadNear(x, y, 2) &&
    !inBuildingMargin(layout.buildings, x, y) &&
    !nearCharacter(layout.npcs, x, y);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      if (ground[i] !== Tile.Grass || blocked[i] || !free(x, y)) continue;
      const n = hash2d(x, y, SEEDS.treeDensity);
      if (n < density) {
        deco[i] = decoCode(treeKind(id, theme, grid, x, y));
        blocked[i] = 1;
      } else if (n < density + FLOWER_SHARE) {
        deco[i] = decoCode("flower");
      }
    }
  }

  for (const e of deserts) {
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = y * w + x;
        if (ground[i] !== Tile.Sand || blocked[i] || ellipseValue(e, x, y) > 1 || !free(x, y))
          continue;
        if (hash2d(x, y, SEEDS.cactus) < CACTUS_SHARE) {
          deco[i] = decoCode("cactus");
          blocked[i] = 1;
        }
      }
    }
  }

  for (const n of layout.npcs) {
    const x = Math.floor(n.x);
    const y = Math.floor(n.y);
    if (grid.inside(x, y)) blocked[y * w + x] = 1;
  }

  return {
    id,
    theme,
    w,
    h,
    ground,
    river,
    blocked,
    deco,
    buildings: layout.buildings,
    places: layout.places,
    npcs: layout.npcs,
    start: layout.start,
    regions: [],
  };
}
