import { hash2d, SEEDS } from "../hash";
import { Tile } from "../types";
import { decoKind } from "../generate";
import type { Building, GameMap, Point } from "../types";
import { drawBuilding, frameOf, MOVING_KINDS } from "./buildings";
import type { WindowRect } from "./buildings";
import { drawDecorations } from "./decorations";
import { drawGround } from "./ground";
import { LAMP, OUTLINE, WATER } from "./palette";
import { Painter, Raster } from "./painter";
import type { Ctx } from "./painter";
import type { Season } from "./season";

const T = 16;

/** A canvas of a given size and its 2D context; the browser and the tests each bring their own. */
export interface Surface {
  readonly canvas: unknown;
  readonly ctx: Ctx;
}
/**
 * Makes a surface; `readBack`: its pixels are read back again and again (the snow caps, the
 * outlines), so a browser should keep it in memory rather than on the graphics card.
 */
export type MakeSurface = (w: number, h: number, readBack?: boolean) => Surface;

export interface Layers {
  /** Ground, water, roads, trunks and the lower parts of buildings. */
  readonly ground: Surface;
  /** Crowns, roofs, towers and lamps: drawn over the moving figures. */
  readonly upper: Surface;
  readonly windows: readonly WindowRect[];
  /** Street lamps, as tiles. */
  readonly lamps: readonly Point[];
}

const LAMP_SPACING = 7;

/**
 * Where the street lamps stand: beside roads, on free grass or sand, never two within seven
 * tiles of each other; road corners first, then others picked by the hash, each in row order.
 */
export function placeLamps(m: GameMap): Point[] {
  const taken = new Set<number>();
  for (const p of m.places) taken.add(Math.floor(p.y) * m.w + Math.floor(p.x));
  for (const n of m.npcs) taken.add(Math.floor(n.y) * m.w + Math.floor(n.x));
  const kind = (x: number, y: number) =>
    x < 0 || y < 0 || x >= m.w || y >= m.h ? Tile.Water : m.ground[y * m.w + x];
  const path = (x: number, y: number) => kind(x, y) === Tile.Path;
  const lamps: Point[] = m.buildings
    .filter((b) => b.kind === "lamp")
    .map((b) => ({ x: b.x, y: b.y }));
  const placed = lamps.length;
  const candidate = (x: number, y: number) => {
    const i = y * m.w + x;
    const g = m.ground[i];
    if (g !== Tile.Grass && g !== Tile.Sand) return false;
    if (m.blocked[i] || m.deco[i] || (y > 0 && m.deco[i - m.w]) || taken.has(i)) return false;
    return path(x - 1, y) || path(x + 1, y) || path(x, y - 1) || path(x, y + 1);
  };
  const free = (x: number, y: number) =>
    lamps.every((l) => Math.abs(l.x - x) > LAMP_SPACING || Math.abs(l.y - y) > LAMP_SPACING);
  for (let pass = 0; pass < 2; pass++) {
    for (let y = 0; y < m.h; y++) {
      for (let x = 0; x < m.w; x++) {
        if (!candidate(x, y) || !free(x, y)) continue;
        const corner = (path(x - 1, y) || path(x + 1, y)) && (path(x, y - 1) || path(x, y + 1));
        if (pass === 0 ? corner : hash2d(x, y, SEEDS.streetLamp) < 0.6) lamps.push({ x, y });
      }
    }
  }
  return [...lamps.slice(placed), ...lamps.slice(0, placed)];
}

function drawLamp(ground: Painter, upper: Painter, t: Point): void {
  const x = t.x * T + 7;
  const y = t.y * T;
  ground.rect(x - 2, y + 13, 6, 3, "rgba(0,0,0,0.25)");
  ground.rect(x - 1, y + 6, 3, 10, OUTLINE);
  ground.rect(x, y + 6, 1, 9, LAMP.post);
  upper.rect(x - 1, y - 8, 3, 14, OUTLINE);
  upper.rect(x, y - 8, 1, 14, LAMP.post);
  upper.rect(x - 3, y - 14, 7, 7, OUTLINE);
  upper.rect(x - 2, y - 13, 5, 5, LAMP.glass);
  upper.rect(x - 1, y - 12, 3, 3, LAMP.core);
}

/** The glass of a lamp on its tile, in pixels, for the night's cut-outs and glows. */
export function lampGlass(t: Point): WindowRect {
  return { x: t.x * T + 5, y: t.y * T - 13, w: 5, h: 5 };
}

const ICICLE_SEED = 23;

/**
 * Caps every top edge of the upper image with snow, and icicles below some of them; `ox`, `oy`:
 * the map pixel at the image's top-left corner.
 */
export function snowCaps(ctx: Ctx, w: number, h: number, ox = 0, oy = 0): void {
  const image = ctx.getImageData(0, 0, w, h);
  const d = image.data;
  const paint = (i: number, [r, g, b]: readonly number[]) => {
    d[i] = r as number;
    d[i + 1] = g as number;
    d[i + 2] = b as number;
    d[i + 3] = 255;
  };
  const snow = [0xee, 0xf3, 0xf8];
  const edge = [0xc9, 0xd6, 0xe6];
  for (let x = 0; x < w; x++) {
    let run = -1;
    for (let y = 0; y < h; y++) {
      const i = (y * w + x) * 4;
      if (d[i + 3] === 0) {
        run = -1;
        continue;
      }
      run++;
      if (run < 4) paint(i, snow);
      else if (run === 4) paint(i, edge);
      else if (run < 13 && hash2d(x + ox, y + oy, ICICLE_SEED) <= 0.32) paint(i, snow);
    }
  }
  ctx.putImageData(image, 0, 0);
}

/**
 * Rows of tiles drawn between two pauses when the layers are drawn gently. The ground is drawn
 * band by band, and a band's road marks that reach into the next band are covered by it: a part
 * of the map drawn on its own follows the same bands to look the same.
 */
const BAND_ROWS = 16;
const BUILDINGS_PER_STEP = 24;

/** The drawing of the layers as steps: the caller may pause between them to keep the page alive. */
function* layerSteps(
  m: GameMap,
  season: Season,
  make: MakeSurface,
  out: { layers?: Layers },
): Generator<void> {
  const pxW = m.w * T;
  const pxH = m.h * T;
  const ground = make(pxW, pxH);
  const upper = make(pxW, pxH, true);
  for (const s of [ground, upper]) s.ctx.imageSmoothingEnabled = false;
  const g = new Painter(ground.ctx);
  const u = new Painter(upper.ctx);
  const image = ground.ctx.createImageData(pxW, pxH);
  const raster = new Raster(image.data, pxW, pxH);
  raster.fill(WATER.deep);
  for (let y = 0; y < m.h; y += BAND_ROWS) {
    drawGround(raster, m, season, true, y, Math.min(m.h, y + BAND_ROWS));
    yield;
  }
  ground.ctx.putImageData(image, 0, 0);
  yield;
  for (let y = 0; y < m.h; y += BAND_ROWS) {
    drawDecorations(g, u, m, season, y, Math.min(m.h, y + BAND_ROWS));
    yield;
  }

  const windows: WindowRect[] = [];
  const byDepth = [...m.buildings]
    .filter((b) => !MOVING_KINDS.has(b.kind))
    .sort((a, b) => a.y + a.h - (b.y + b.h));
  for (const [i, b] of byDepth.entries()) {
    const f = frameOf(b);
    // What stands on the footprint is ground; what rises above it covers whoever walks behind.
    for (const [surface, painter, top, bottom, list] of [
      [ground, g, f.y, f.y + f.h + 4, windows],
      [upper, u, f.top - 16, f.y, [] as WindowRect[]],
    ] as const) {
      surface.ctx.save();
      surface.ctx.beginPath();
      surface.ctx.rect(f.x - 8, top, f.w + 16, bottom - top);
      surface.ctx.clip();
      drawBuilding(painter, b, list);
      surface.ctx.restore();
    }
    if (i % BUILDINGS_PER_STEP === BUILDINGS_PER_STEP - 1) yield;
  }
  const lamps = placeLamps(m);
  for (const t of lamps.filter(
    (l) => !m.buildings.some((b) => b.kind === "lamp" && b.x === l.x && b.y === l.y),
  )) {
    drawLamp(g, u, t);
  }
  yield;
  if (season === "snow") snowCaps(upper.ctx, pxW, pxH);
  out.layers = { ground, upper, windows, lamps };
}

/** Draws the still parts of the map once for a season: the ground image, the upper image, windows and lamps. */
export function drawLayers(m: GameMap, season: Season, make: MakeSurface): Layers {
  const out: { layers?: Layers } = {};
  for (const _ of layerSteps(m, season, make, out)) {
    // All at once.
  }
  return out.layers as Layers;
}

/** The same drawing, pausing between its steps so that the page keeps answering meanwhile. */
export async function drawLayersGently(
  m: GameMap,
  season: Season,
  make: MakeSurface,
  pause: () => Promise<void> = () => new Promise((done) => setTimeout(done, 0)),
): Promise<Layers> {
  const out: { layers?: Layers } = {};
  for (const _ of layerSteps(m, season, make, out)) await pause();
  return out.layers as Layers;
}

/** What every part of the layers is drawn from: the same for every season. */
export interface LayerPlan {
  /** The buildings that stand still, back to front. */
  readonly byDepth: readonly Building[];
  readonly windows: readonly WindowRect[];
  /** Street lamps, as tiles. */
  readonly lamps: readonly Point[];
  /** The lamps the layers draw themselves (the others are buildings). */
  readonly drawnLamps: readonly Point[];
}

const plans = new WeakMap<GameMap, LayerPlan>();

/** A context that draws nothing: the buildings' drawings run on it only to list their windows. */
const NOWHERE = { fillStyle: "", globalAlpha: 1, fillRect: () => undefined } as unknown as Ctx;

/** The buildings in drawing order, their windows and the lamps, worked out once per map. */
export function layerPlan(m: GameMap): LayerPlan {
  const known = plans.get(m);
  if (known !== undefined) return known;
  const byDepth = [...m.buildings]
    .filter((b) => !MOVING_KINDS.has(b.kind))
    .sort((a, b) => a.y + a.h - (b.y + b.h));
  const windows: WindowRect[] = [];
  const nowhere = new Painter(NOWHERE);
  for (const b of byDepth) drawBuilding(nowhere, b, windows);
  const lamps = placeLamps(m);
  const drawnLamps = lamps.filter(
    (l) => !m.buildings.some((b) => b.kind === "lamp" && b.x === l.x && b.y === l.y),
  );
  const plan = { byDepth, windows, lamps, drawnLamps };
  plans.set(m, plan);
  return plan;
}

/** A rectangle of the map in map pixels. */
export interface PixelRect {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

/** Rows of map pixels above a part of the upper layer that its snow caps look at. */
export const SNOW_REACH = 16;

/** Scratch space reused from one part of the layers to the next. */
export interface PartScratch {
  /** The upper layer, the part's width by its height plus `SNOW_REACH`. */
  upper?: Surface;
}

const overlaps = (r: PixelRect, x: number, y: number, w: number, h: number) =>
  x < r.x + r.w && x + w > r.x && y < r.y + r.h && y + h > r.y;

/**
 * One rectangle of both layers, pixel for pixel as `drawLayers` draws them there: the ground onto
 * `ground` (of the rectangle's size), the upper layer into the scratch, whose rows from
 * `SNOW_REACH` down hold it afterwards. Says whether anything of the upper layer may lie in it.
 */
export function drawLayerPart(
  m: GameMap,
  season: Season,
  plan: LayerPlan,
  rect: PixelRect,
  ground: Surface,
  scratch: PartScratch,
  make: MakeSurface,
): boolean {
  const { x, y, w, h } = rect;
  // One tile more on each side: a road mark of the tile before reaches into the next one.
  const tx0 = Math.max(0, Math.floor(x / T) - 1);
  const tx1 = Math.min(m.w, Math.ceil((x + w) / T) + 1);
  const ty0 = Math.max(0, Math.floor(y / T) - 1);
  const ty1 = Math.min(m.h, Math.ceil((y + h) / T) + 1);
  // A part is small: its ground costs less as canvas calls than as a pixel buffer put at once.
  ground.ctx.setTransform(1, 0, 0, 1, -x, -y);
  const filler = new Painter(ground.ctx);
  filler.rect(x, y, w, h, WATER.deep);
  for (let band = ty0 - (ty0 % BAND_ROWS); band < ty1; band += BAND_ROWS) {
    const rows = [Math.max(band, ty0), Math.min(band + BAND_ROWS, ty1)] as const;
    drawGround(filler, m, season, true, ...rows, tx0, tx1);
  }
  ground.ctx.setTransform(1, 0, 0, 1, 0, 0);

  const top = y - SNOW_REACH;
  if (scratch.upper === undefined) scratch.upper = make(w, h + SNOW_REACH, true);
  const upper = scratch.upper;
  upper.ctx.setTransform(1, 0, 0, 1, 0, 0);
  upper.ctx.clearRect(0, 0, w, h + SNOW_REACH);
  const upperRect = { x, y: top, w, h: h + SNOW_REACH };
  for (const [s, oy] of [
    [ground, y],
    [upper, top],
  ] as const) {
    s.ctx.save();
    s.ctx.imageSmoothingEnabled = false;
    s.ctx.setTransform(1, 0, 0, 1, -x, -oy);
    // The whole layers end at the map's edges.
    s.ctx.beginPath();
    s.ctx.rect(0, 0, m.w * T, m.h * T);
    s.ctx.clip();
  }
  const g = new Painter(ground.ctx);
  const u = new Painter(upper.ctx);
  let upperDrawn = false;
  // Trees reach a tile beyond their own on every side.
  const dy0 = Math.max(0, Math.floor(top / T) - 2);
  const dy1 = Math.min(m.h, Math.ceil((y + h) / T) + 2);
  const dx0 = Math.max(0, Math.floor(x / T) - 2);
  const dx1 = Math.min(m.w, Math.ceil((x + w) / T) + 2);
  drawDecorations(g, u, m, season, dy0, dy1, dx0, dx1);
  for (let ty = dy0; ty < dy1 && !upperDrawn; ty++) {
    for (let tx = dx0; tx < dx1 && !upperDrawn; tx++) {
      const kind = decoKind(m.deco[ty * m.w + tx] as number);
      if (kind !== undefined && kind !== "flower") upperDrawn = true;
    }
  }
  for (const b of plan.byDepth) {
    const f = frameOf(b);
    for (const [surface, painter, from, to, onto] of [
      [ground, g, f.y, f.y + f.h + 4, rect],
      [upper, u, f.top - 16, f.y, upperRect],
    ] as const) {
      if (!overlaps(onto, f.x - 8, from, f.w + 16, to - from)) continue;
      if (surface === upper) upperDrawn = true;
      surface.ctx.save();
      surface.ctx.beginPath();
      surface.ctx.rect(f.x - 8, from, f.w + 16, to - from);
      surface.ctx.clip();
      drawBuilding(painter, b, []);
      surface.ctx.restore();
    }
  }
  for (const t of plan.drawnLamps) {
    if (!overlaps(upperRect, t.x * T + 4, t.y * T - 14, 8, 30)) continue;
    upperDrawn = true;
    drawLamp(g, u, t);
  }
  ground.ctx.restore();
  upper.ctx.restore();
  if (upperDrawn && season === "snow") snowCaps(upper.ctx, w, h + SNOW_REACH, x, top);
  return upperDrawn;
}
