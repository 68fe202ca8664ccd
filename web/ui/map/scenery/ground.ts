import { SEEDS, hash2d } from "../hash";
import { Tile } from "../types";
import type { GameMap, Theme } from "../types";
import {
  CENTRE_LINE,
  GROUND,
  LEAF_COLOURS,
  SEASON_GRASS,
  SNOW,
  SPRING_FLOWERS,
  WATER,
} from "./palette";
import type { RectFiller } from "./painter";
import type { Season } from "./season";

const T = 16;
/** Seed of the wave marks on water. */
const WAVE_SEED = 4;

function kindAt(m: GameMap, x: number, y: number): number {
  return x < 0 || y < 0 || x >= m.w || y >= m.h ? Tile.Water : (m.ground[y * m.w + x] as number);
}

/** The theme of a tile: its world's inside the atlas, else the map's own. */
export function themeAt(m: GameMap, x: number, y: number): Theme {
  for (const r of m.regions)
    if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return r.theme;
  return m.theme;
}

const themeGrids = new WeakMap<GameMap, (x: number, y: number) => Theme>();

/** The theme of every tile, looked up once per map. */
function themeGrid(m: GameMap): (x: number, y: number) => Theme {
  const known = themeGrids.get(m);
  if (known !== undefined) return known;
  const themes: Theme[] = [];
  const codes = new Uint8Array(m.w * m.h);
  const codeOf = new Map<Theme, number>();
  for (let y = 0; y < m.h; y++) {
    for (let x = 0; x < m.w; x++) {
      const t = themeAt(m, x, y);
      let c = codeOf.get(t);
      if (c === undefined) {
        c = themes.push(t) - 1;
        codeOf.set(t, c);
      }
      codes[y * m.w + x] = c;
    }
  }
  const lookup = (x: number, y: number) => themes[codes[y * m.w + x] as number] as Theme;
  themeGrids.set(m, lookup);
  return lookup;
}

interface Drawing {
  readonly p: RectFiller;
  readonly m: GameMap;
  readonly season: Season;
  readonly theme: (x: number, y: number) => Theme;
  /** The surface starts as deep water, so deep tiles need only their waves. */
  readonly deepBelow: boolean;
}

const isRoad = (k: number) => k === Tile.Path || k === Tile.Bridge;
const isLand = (k: number) => k === Tile.Sand || k === Tile.Grass || k === Tile.Path;

/** Water near land is shallow: sand, grass or path within two tiles. */
export function isShallow(m: GameMap, x: number, y: number): boolean {
  for (let dy = -2; dy <= 2; dy++) {
    for (let dx = -2; dx <= 2; dx++) if (isLand(kindAt(m, x + dx, y + dy))) return true;
  }
  return false;
}

function water({ p, m, deepBelow }: Drawing, x: number, y: number): void {
  const px = x * T;
  const py = y * T;
  const shallow = isShallow(m, x, y);
  if (shallow || !deepBelow) p.rect(px, py, T, T, shallow ? WATER.shallow : WATER.deep);
  if (hash2d(x, y, WAVE_SEED) < 0.3) {
    const wx = px + 2 + Math.floor(hash2d(x, y, SEEDS.groundSpeckleA) * 8);
    const wy = py + 9 + Math.floor(hash2d(x, y, SEEDS.groundSpeckleB) * 5);
    p.rect(wx, wy, 5, 1, shallow ? WATER.waveShallow : WATER.waveDeep);
    p.rect(wx + 1, wy - 1, 3, 1, shallow ? WATER.waveShallow : WATER.waveDeep);
  }
  const above = kindAt(m, x, y - 1);
  if (above !== Tile.Water && above !== Tile.Bridge) {
    p.rect(px, py, T, 7, WATER.cliff);
    p.rect(px, py, T, 1, WATER.cliffLight);
    p.rect(px + 3, py + 2, 3, 1, WATER.cliffLight);
    p.rect(px + 10, py + 4, 2, 1, WATER.cliffDark);
    p.rect(px, py + 6, T, 1, WATER.cliffDark);
    p.rect(px + 2, py + 7, 4, 1, WATER.foam);
    p.rect(px + 9, py + 8, 5, 1, WATER.foam);
  }
}

function speckles(p: RectFiller, x: number, y: number, a: string, b: string): void {
  const sx = (seed: number) => Math.floor(hash2d(x, y, seed) * 14) + 1;
  p.rect(x * T + sx(SEEDS.groundSpeckleA), y * T + sx(SEEDS.groundSpeckleB), 1, 1, a);
  p.rect(x * T + sx(SEEDS.groundSpeckleC), y * T + sx(SEEDS.groundSpeckleA + 10), 1, 1, b);
}

/** Paving seams of the city's squares and pavements. */
function paving(p: RectFiller, x: number, y: number, colour: string): void {
  p.rect(x * T, y * T + 7, T, 1, colour);
  p.rect(x * T + ((y & 1) === 0 ? 7 : 15), y * T, 1, 7, colour);
  p.rect(x * T + ((y & 1) === 0 ? 15 : 7), y * T + 8, 1, 8, colour);
}

function grass({ p, season, theme }: Drawing, x: number, y: number): void {
  const colours = SEASON_GRASS[season] ?? GROUND[theme(x, y)].grass;
  const base = hash2d(x, y, SEEDS.groundSpeckleA) < 0.5 ? colours[0] : colours[1];
  p.rect(x * T, y * T, T, T, base as string);
  speckles(p, x, y, colours[2] as string, colours[3] as string);
  const h = hash2d(x, y, 11);
  if (season === "spring" && h < 0.16) {
    const colour = SPRING_FLOWERS[Math.floor(hash2d(x, y, 12) * 3)] as string;
    const fx = x * T + 4 + Math.floor(hash2d(x, y, 13) * 8);
    const fy = y * T + 4 + Math.floor(hash2d(x, y, 14) * 8);
    p.rect(fx, fy, 1, 1, colour);
    p.rect(fx - 1, fy + 1, 3, 1, colour);
    p.rect(fx, fy + 2, 1, 1, "#3a7a3a");
  } else if (season === "autumn" && h < 0.3) {
    for (let i = 0; i < 3; i++) {
      const colour = LEAF_COLOURS[Math.floor(hash2d(x + i, y, 12) * 3)] as string;
      p.rect(
        x * T + 2 + Math.floor(hash2d(x, y + i, 13) * 11),
        y * T + 2 + Math.floor(hash2d(x - i, y, 14) * 11),
        2,
        1,
        colour,
      );
    }
  }
}

function path({ p, m, season, theme: themeOf }: Drawing, x: number, y: number): void {
  const theme = themeOf(x, y);
  const [base, dark, light, edge] = GROUND[theme].path as [string, string, string, string];
  p.rect(x * T, y * T, T, T, base);
  speckles(p, x, y, dark, light);
  if (theme === "city") paving(p, x, y, dark);
  const edgeColour = season === "snow" ? SNOW.snow : edge;
  const edgeShade = season === "snow" ? SNOW.edge : edge;
  if (!isRoad(kindAt(m, x, y - 1))) {
    p.rect(x * T, y * T, T, 1, edgeColour);
    p.rect(x * T, y * T + 1, T, 1, edgeShade);
  }
  if (!isRoad(kindAt(m, x, y + 1))) {
    p.rect(x * T, y * T + 14, T, 1, edgeShade);
    p.rect(x * T, y * T + 15, T, 1, edgeColour);
  }
  if (!isRoad(kindAt(m, x - 1, y))) {
    p.rect(x * T, y * T, 1, T, edgeColour);
    p.rect(x * T + 1, y * T, 1, T, edgeShade);
  }
  if (!isRoad(kindAt(m, x + 1, y))) {
    p.rect(x * T + 14, y * T, 1, T, edgeShade);
    p.rect(x * T + 15, y * T, 1, T, edgeColour);
  }
}

function bridge({ p, m, theme }: Drawing, x: number, y: number): void {
  const [base, plank, light, rail, shine] = GROUND[theme(x, y)].bridge as [
    string,
    string,
    string,
    string,
    string,
  ];
  p.rect(x * T, y * T, T, T, base);
  const across = isRoad(kindAt(m, x - 1, y)) || isRoad(kindAt(m, x + 1, y));
  for (let i = 0; i < T; i += 4) {
    if (across) p.rect(x * T + i, y * T, 1, T, plank);
    else p.rect(x * T, y * T + i, T, 1, plank);
  }
  p.rect(x * T + 2, y * T + 2, 2, 1, light);
  if (!isRoad(kindAt(m, x, y - 1))) {
    p.rect(x * T, y * T, T, 2, rail);
    p.rect(x * T, y * T + 2, T, 1, shine);
  }
  if (!isRoad(kindAt(m, x, y + 1))) p.rect(x * T, y * T + 14, T, 2, rail);
  if (!isRoad(kindAt(m, x - 1, y))) p.rect(x * T, y * T, 2, T, rail);
  if (!isRoad(kindAt(m, x + 1, y))) p.rect(x * T + 14, y * T, 2, T, rail);
}

function sand({ p, theme: themeOf }: Drawing, x: number, y: number): void {
  const theme = themeOf(x, y);
  const [base, dark, light] = GROUND[theme].sand as [string, string, string];
  p.rect(x * T, y * T, T, T, base);
  speckles(p, x, y, dark, light);
  if (theme === "city") paving(p, x, y, dark);
}

/** Dashes between the two lanes of a two-tile road, in the themes that mark their roads. */
function centreLines(
  { p, m, theme: themeOf }: Drawing,
  from: number,
  to: number,
  left: number,
  right: number,
): void {
  const path = (x: number, y: number) => kindAt(m, x, y) === Tile.Path;
  for (let y = from; y < to; y++) {
    for (let x = left; x < right; x++) {
      if (!path(x, y)) continue;
      const theme = themeOf(x, y);
      if (theme !== "usa" && theme !== "korea") continue;
      const colour = CENTRE_LINE[theme];
      // The upper lane of a horizontal pair: road below, none above and none two below.
      if (
        path(x, y + 1) &&
        !path(x, y - 1) &&
        !path(x, y + 2) &&
        path(x - 1, y) &&
        path(x + 1, y)
      ) {
        p.rect(x * T + 4, y * T + 15, 9, 2, colour);
      }
      if (
        path(x + 1, y) &&
        !path(x - 1, y) &&
        !path(x + 2, y) &&
        path(x, y - 1) &&
        path(x, y + 1)
      ) {
        p.rect(x * T + 15, y * T + 4, 2, 9, colour);
      }
    }
  }
}

/**
 * Every tile's ground in the rows from `from` to `to` (and the columns from `left` to `right`),
 * and then the marks that cross tile edges. With `deepBelow` the surface already holds deep water
 * everywhere (most of the atlas is sea).
 */
export function drawGround(
  p: RectFiller,
  m: GameMap,
  season: Season,
  deepBelow = false,
  from = 0,
  to = m.h,
  left = 0,
  right = m.w,
): void {
  const d: Drawing = { p, m, season, theme: themeGrid(m), deepBelow };
  for (let y = from; y < to; y++) {
    for (let x = left; x < right; x++) {
      const k = m.ground[y * m.w + x];
      if (k === Tile.Water) water(d, x, y);
      else if (k === Tile.Sand) sand(d, x, y);
      else if (k === Tile.Grass) grass(d, x, y);
      else if (k === Tile.Path) path(d, x, y);
      else bridge(d, x, y);
    }
  }
  centreLines(d, from, to, left, right);
}
