import { createCanvas } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import { buildAtlas, buildWorld } from "../atlas";
import { ChunkCache, CHUNK_APRON, CHUNK_PX, CHUNK_SPARE } from "./chunks";
import type { ChunkView } from "./chunks";
import { drawLayers } from "./layers";
import type { Surface } from "./layers";
import type { Ctx } from "./painter";
import type { Season } from "./season";

function surface(w: number, h: number): Surface {
  const canvas = createCanvas(w, h);
  return { canvas, ctx: canvas.getContext("2d") as unknown as Ctx };
}

function pixels(s: Surface, x = 0, y = 0, w?: number, h?: number): Buffer {
  const c = s.canvas as { width: number; height: number };
  return Buffer.from(s.ctx.getImageData(x, y, w ?? c.width, h ?? c.height).data);
}

const harbor = buildWorld("w2");

describe("ChunkCache", () => {
  it.each<[Season]>([["summer"], ["snow"], ["autumn"]])(
    "draws every part of the layers in %s pixel for pixel as the whole layers",
    (season) => {
      const whole = drawLayers(harbor, season, surface);
      const cache = new ChunkCache(harbor, season, surface);
      const mapW = harbor.w * 16;
      const mapH = harbor.h * 16;
      expect(cache.cols * cache.rows).toBeGreaterThan(1);
      for (let row = 0; row < cache.rows; row++) {
        for (let col = 0; col < cache.cols; col++) {
          const chunk = cache.chunk(col, row);
          // The part and its apron, where they lie on the map.
          const x = Math.max(0, col * CHUNK_PX - CHUNK_APRON);
          const y = Math.max(0, row * CHUNK_PX - CHUNK_APRON);
          const w = Math.min(mapW, (col + 1) * CHUNK_PX + CHUNK_APRON) - x;
          const h = Math.min(mapH, (row + 1) * CHUNK_PX + CHUNK_APRON) - y;
          const at = [x - col * CHUNK_PX + CHUNK_APRON, y - row * CHUNK_PX + CHUNK_APRON] as const;
          expect(pixels(chunk.ground, ...at, w, h).equals(pixels(whole.ground, x, y, w, h))).toBe(
            true,
          );
          const upper = pixels(whole.upper, x, y, w, h);
          if (chunk.upper === undefined) expect(upper.every((v) => v === 0)).toBe(true);
          else expect(pixels(chunk.upper, ...at, w, h).equals(upper)).toBe(true);
        }
      }
    },
  );

  it.each([
    [1, 0, 0],
    [1, 300, 200],
    [2, 411, 137],
    [4, 500, 490],
  ])("copies at zoom %d from (%d, %d) what one copy of the whole layers shows", (zoom, x, y) => {
    const whole = drawLayers(harbor, "summer", surface);
    const cache = new ChunkCache(harbor, "summer", surface);
    const view = { x, y, zoom, w: 640, h: 400 };
    for (const layer of ["ground", "upper"] as const) {
      const expected = surface(640, 400);
      const e = expected.ctx;
      e.imageSmoothingEnabled = false;
      e.setTransform(zoom, 0, 0, zoom, -x * zoom, -y * zoom);
      e.drawImage(
        whole[layer].canvas as CanvasImageSource,
        x,
        y,
        640 / zoom,
        400 / zoom,
        x,
        y,
        640 / zoom,
        400 / zoom,
      );
      const got = surface(640, 400);
      got.ctx.imageSmoothingEnabled = false;
      cache.copy(got.ctx, layer, view);
      expect(pixels(got).equals(pixels(expected))).toBe(true);
    }
  });

  it("draws a part once and copies it from then on", () => {
    const cache = new ChunkCache(harbor, "summer", surface);
    const view = { x: 100, y: 100, zoom: 1, w: 800, h: 600 };
    const screen = surface(800, 600);
    cache.nextFrame();
    cache.copy(screen.ctx, "ground", view);
    const first = cache.drawn;
    const shown = pixels(screen);
    expect(first).toBe(4);
    for (let i = 0; i < 3; i++) {
      cache.nextFrame();
      cache.copy(screen.ctx, "ground", view);
      cache.copy(screen.ctx, "upper", view);
    }
    expect(cache.drawn).toBe(first);
    expect(cache.chunk(0, 0)).toBe(cache.chunk(0, 0));
    screen.ctx.clearRect(0, 0, 800, 600);
    cache.copy(screen.ctx, "ground", view);
    expect(pixels(screen).equals(shown)).toBe(true);
  });

  it("keeps no more parts than the screen shows and the spare ones, however far the view goes", () => {
    const atlas = buildAtlas();
    const cache = new ChunkCache(atlas, "summer", surface);
    const screen = surface(1280, 780);
    const bound = ChunkCache.mostShown(1280, 780, 1) + CHUNK_SPARE;
    const look = (x: number, y: number) => {
      const view: ChunkView = { x, y, zoom: 1, w: 1280, h: 780 };
      cache.nextFrame();
      cache.copy(screen.ctx, "ground", view);
      cache.trim(bound);
      expect(cache.size).toBeLessThanOrEqual(bound);
    };
    // Across the atlas and back along another row: every part is drawn, few are kept.
    for (let x = 0; x <= atlas.w * 16 - 1280; x += 256) look(x, 0);
    const across = cache.drawn;
    expect(across).toBeGreaterThan(bound);
    for (let x = atlas.w * 16 - 1280; x >= 0; x -= 256) look(x, 1200);
    expect(cache.size).toBeLessThanOrEqual(bound);
    // Back where it started: those parts were dropped and are drawn again.
    const before = cache.drawn;
    look(0, 0);
    expect(cache.drawn).toBeGreaterThan(before);
  });

  it("never drops a part the current frame uses, even above the bound", () => {
    const cache = new ChunkCache(harbor, "summer", surface);
    const screen = surface(2000, 2000);
    cache.nextFrame();
    cache.copy(screen.ctx, "ground", { x: 0, y: 0, zoom: 1, w: 2000, h: 2000 });
    const shown = cache.size;
    cache.trim(1);
    expect(cache.size).toBe(shown);
    cache.nextFrame();
    cache.chunk(0, 0);
    cache.trim(1);
    expect(cache.size).toBe(1);
    expect(cache.has(0, 0)).toBe(true);
  });
});
