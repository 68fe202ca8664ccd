import type { GameMap } from "../types";
import { drawLayerPart, layerPlan, SNOW_REACH } from "./layers";
import type { LayerPlan, MakeSurface, PartScratch, Surface } from "./layers";
import type { Ctx } from "./painter";
import type { Season } from "./season";

const T = 16;
/** The side of a square part of the layers in map pixels: 32 tiles, two bands of the ground. */
export const CHUNK_PX = 512;
/**
 * Map pixels drawn around each part, so that a copy at any zoom down to a quarter samples only
 * drawn pixels (a screen pixel whose centre lies in the part reaches half a screen pixel out).
 */
export const CHUNK_APRON = 4;
/** The side of a part's canvases. */
export const CHUNK_CANVAS_PX = CHUNK_PX + 2 * CHUNK_APRON;
/** Parts kept beyond those on the screen, for walking back and forth over a part's edge. */
export const CHUNK_SPARE = 6;
/** How far beyond the screen's edges (map pixels) parts are drawn ahead, one a quiet frame. */
export const CHUNK_AHEAD_PX = CHUNK_PX / 2;

/** One part of the layers; no upper canvas where nothing rises above the ground. */
export interface Chunk {
  readonly ground: Surface;
  readonly upper: Surface | undefined;
}

/** What the screen shows: the map pixel at its top-left corner, the zoom, its size in pixels. */
export interface ChunkView {
  readonly x: number;
  readonly y: number;
  readonly zoom: number;
  readonly w: number;
  readonly h: number;
}

/** The screen pixels from `from` to `to` whose centres fall on map pixels from `start` to `end`. */
function screenSpan(start: number, end: number, origin: number, zoom: number, size: number) {
  const from = Math.min(size, Math.max(0, Math.ceil((start - origin) * zoom - 0.5)));
  const to = Math.min(size, Math.max(0, Math.ceil((end - origin) * zoom - 0.5)));
  return { from, to };
}

/** A dropped part gives its pixels back at once rather than when its canvas is collected. */
function release(c: Chunk): void {
  for (const s of [c.ground, c.upper]) {
    const canvas = s?.canvas as { width?: number; height?: number } | undefined;
    if (typeof canvas?.width === "number") {
      canvas.width = 0;
      canvas.height = 0;
    }
  }
}

/**
 * The still layers of a map in one season as square parts, each drawn the first time the screen
 * shows it and kept until it is the least recently shown beyond the cache's bound: the canvases
 * stay few however far the player walks.
 */
export class ChunkCache {
  readonly cols: number;
  readonly rows: number;
  /** How many parts were drawn so far (a part dropped and shown again is drawn again). */
  drawn = 0;
  private readonly chunks = new Map<number, Chunk & { used: number }>();
  private readonly scratch: PartScratch = {};
  private readonly plan: LayerPlan;
  private frameNo = 0;
  /** The screen's parts of the last `visible` call: columns and rows from and to. */
  private readonly seen = { c0: 0, c1: 0, r0: 0, r1: 0 };

  constructor(
    readonly map: GameMap,
    readonly season: Season,
    private readonly make: MakeSurface,
  ) {
    this.plan = layerPlan(map);
    this.cols = Math.ceil((map.w * T) / CHUNK_PX);
    this.rows = Math.ceil((map.h * T) / CHUNK_PX);
  }

  /** How many parts are kept now. */
  get size(): number {
    return this.chunks.size;
  }

  has(col: number, row: number): boolean {
    return this.chunks.has(row * this.cols + col);
  }

  /** The part at a column and row, drawn if it is not kept; it counts as used in this frame. */
  chunk(col: number, row: number): Chunk {
    const key = row * this.cols + col;
    let c = this.chunks.get(key);
    if (c === undefined) {
      c = { ...this.drawChunk(col, row), used: this.frameNo };
      this.drawn++;
    } else {
      // Kept in order of use: the first is the least recently used.
      this.chunks.delete(key);
      c.used = this.frameNo;
    }
    this.chunks.set(key, c);
    return c;
  }

  private drawChunk(col: number, row: number): Chunk {
    const rect = {
      x: col * CHUNK_PX - CHUNK_APRON,
      y: row * CHUNK_PX - CHUNK_APRON,
      w: CHUNK_CANVAS_PX,
      h: CHUNK_CANVAS_PX,
    };
    const ground = this.make(rect.w, rect.h);
    const drew = drawLayerPart(
      this.map,
      this.season,
      this.plan,
      rect,
      ground,
      this.scratch,
      this.make,
    );
    if (!drew) return { ground, upper: undefined };
    const upper = this.make(rect.w, rect.h);
    upper.ctx.drawImage(
      this.scratch.upper?.canvas as CanvasImageSource,
      0,
      SNOW_REACH,
      rect.w,
      rect.h,
      0,
      0,
      rect.w,
      rect.h,
    );
    return { ground, upper };
  }

  /** Starts a frame: parts used from now on are not dropped before the next one. */
  nextFrame(): void {
    this.frameNo++;
  }

  /** The parts the view shows, or lie within `margin` map pixels of it (kept in `seen`). */
  private visible(view: ChunkView, margin = 0): void {
    const s = this.seen;
    const vw = view.w / view.zoom;
    const vh = view.h / view.zoom;
    s.c0 = Math.max(0, Math.floor((view.x - margin) / CHUNK_PX));
    s.c1 = Math.min(this.cols, Math.floor((view.x + vw + margin) / CHUNK_PX) + 1);
    s.r0 = Math.max(0, Math.floor((view.y - margin) / CHUNK_PX));
    s.r1 = Math.min(this.rows, Math.floor((view.y + vh + margin) / CHUNK_PX) + 1);
  }

  /** How many parts a view of this size and zoom may show (or have within `margin`) at most. */
  static mostShown(w: number, h: number, zoom: number, margin = 0): number {
    const across = (size: number) => Math.ceil((size / zoom + 2 * margin) / CHUNK_PX) + 1;
    return across(w) * across(h);
  }

  /** Whether every part the view shows is drawn. */
  ready(view: ChunkView): boolean {
    this.visible(view);
    const s = this.seen;
    for (let r = s.r0; r < s.r1; r++)
      for (let c = s.c0; c < s.c1; c++) if (!this.has(c, r)) return false;
    return true;
  }

  /** Draws one missing part of those the view shows (or has within `margin`); says whether there was one. */
  prepareOne(view: ChunkView, margin = 0): boolean {
    this.visible(view, margin);
    const s = this.seen;
    for (let r = s.r0; r < s.r1; r++) {
      for (let c = s.c0; c < s.c1; c++) {
        if (this.has(c, r)) continue;
        this.chunk(c, r);
        return true;
      }
    }
    return false;
  }

  /**
   * Copies one layer as the view shows it onto `g` (screen pixels, no transform): each screen
   * pixel takes the map pixel under its centre, as one copy of the whole layer would.
   */
  copy(g: Ctx, layer: "ground" | "upper", view: ChunkView): void {
    this.visible(view);
    const s = this.seen;
    const z = view.zoom;
    const mapW = this.map.w * T;
    const mapH = this.map.h * T;
    for (let r = s.r0; r < s.r1; r++) {
      const top = r * CHUNK_PX;
      const ys = screenSpan(top, Math.min(mapH, top + CHUNK_PX), view.y, z, view.h);
      if (ys.to <= ys.from) continue;
      for (let c = s.c0; c < s.c1; c++) {
        const left = c * CHUNK_PX;
        const xs = screenSpan(left, Math.min(mapW, left + CHUNK_PX), view.x, z, view.w);
        if (xs.to <= xs.from) continue;
        const surface = this.chunk(c, r)[layer];
        if (surface === undefined) continue;
        // The part's whole canvas at its place on the map, cut to the screen pixels it owns.
        g.save();
        g.beginPath();
        g.rect(xs.from, ys.from, xs.to - xs.from, ys.to - ys.from);
        g.clip();
        g.setTransform(z, 0, 0, z, -view.x * z, -view.y * z);
        g.drawImage(surface.canvas as CanvasImageSource, left - CHUNK_APRON, top - CHUNK_APRON);
        g.restore();
      }
    }
  }

  /** Drops the least recently used parts beyond `capacity`, never one used in this frame. */
  trim(capacity: number): void {
    for (const [key, c] of this.chunks) {
      if (this.chunks.size <= capacity || c.used === this.frameNo) break;
      this.chunks.delete(key);
      release(c);
    }
  }

  /** Drops every part. */
  clear(): void {
    for (const c of this.chunks.values()) release(c);
    this.chunks.clear();
  }
}
