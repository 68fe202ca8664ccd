import { createCanvas } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import type { Surface } from "./layers";
import type { Ctx } from "./painter";
import { SpriteSheet } from "./sheet";

function surface(w: number, h: number): Surface {
  const canvas = createCanvas(w, h);
  return { canvas, ctx: canvas.getContext("2d") as unknown as Ctx };
}

/** A sprite of one colour, w × h. */
function sprite(w: number, h: number, colour: string): Surface {
  const s = surface(w, h);
  s.ctx.fillStyle = colour;
  s.ctx.fillRect(0, 0, w, h);
  return s;
}

function pixel(sheet: SpriteSheet, x: number, y: number): number[] {
  const ctx = (sheet.canvas as unknown as ReturnType<typeof createCanvas>).getContext("2d");
  return [...ctx.getImageData(x, y, 1, 1).data];
}

describe("SpriteSheet", () => {
  it.each<[string, [number, number][], [number, number][]]>([
    [
      "along one row, a pixel apart",
      [
        [10, 5],
        [20, 8],
        [30, 5],
      ],
      [
        [0, 0],
        [11, 0],
        [32, 0],
      ],
    ],
    [
      "onto a new row below the tallest",
      [
        [40, 5],
        [20, 8],
        [30, 6],
      ],
      [
        [0, 0],
        [41, 0],
        [0, 9],
      ],
    ],
    [
      "a sprite as wide as the sheet",
      [
        [64, 4],
        [5, 5],
      ],
      [
        [0, 0],
        [0, 5],
      ],
    ],
  ])("places sprites %s", (_, sizes, places) => {
    const sheet = new SpriteSheet(surface, 64);
    const spots = sizes.map(([w, h], i) =>
      sheet.put(`s${i}`, sprite(w, h, "#ff0000").canvas as CanvasImageSource, w, h),
    );
    expect(spots).toEqual(
      sizes.map(([w, h], i) => ({ x: places[i]?.[0], y: places[i]?.[1], w, h })),
    );
  });

  it("copies each sprite's pixels to its spot and leaves the gap between them empty", () => {
    const sheet = new SpriteSheet(surface, 64);
    const red = sheet.put("red", sprite(4, 3, "#ff0000").canvas as CanvasImageSource, 4, 3);
    const blue = sheet.put("blue", sprite(4, 3, "#0000ff").canvas as CanvasImageSource, 4, 3);
    expect(red).toEqual({ x: 0, y: 0, w: 4, h: 3 });
    expect(pixel(sheet, 3, 2)).toEqual([255, 0, 0, 255]);
    expect(pixel(sheet, 4, 0)).toEqual([0, 0, 0, 0]);
    expect(pixel(sheet, (blue?.x ?? 0) + 3, 2)).toEqual([0, 0, 255, 255]);
  });

  it("copies a sprite once: the same key gives the same spot without drawing again", () => {
    const sheet = new SpriteSheet(surface, 64);
    const first = sheet.put("a", sprite(8, 8, "#ff0000").canvas as CanvasImageSource, 8, 8);
    const again = sheet.put("a", sprite(8, 8, "#00ff00").canvas as CanvasImageSource, 8, 8);
    expect(again).toBe(first);
    expect(sheet.get("a")).toBe(first);
    expect(pixel(sheet, 1, 1)).toEqual([255, 0, 0, 255]);
    expect(sheet.count).toBe(1);
  });

  it("starts over when full: the old sprites are forgotten and their pixels cleared", () => {
    const sheet = new SpriteSheet(surface, 32);
    for (let i = 0; i < 4; i++)
      sheet.put(`s${i}`, sprite(15, 15, "#ff0000").canvas as CanvasImageSource, 15, 15);
    expect(sheet.count).toBe(4);
    const next = sheet.put("next", sprite(10, 10, "#0000ff").canvas as CanvasImageSource, 10, 10);
    expect(next).toEqual({ x: 0, y: 0, w: 10, h: 10 });
    expect(sheet.count).toBe(1);
    expect(sheet.get("s0")).toBeUndefined();
    expect(pixel(sheet, 20, 20)).toEqual([0, 0, 0, 0]);
    expect(pixel(sheet, 5, 5)).toEqual([0, 0, 255, 255]);
  });

  it("takes no sprite larger than the sheet and keeps what it holds", () => {
    const sheet = new SpriteSheet(surface, 32);
    sheet.put("small", sprite(8, 8, "#ff0000").canvas as CanvasImageSource, 8, 8);
    expect(sheet.put("wide", sprite(33, 4, "#ff0000").canvas as CanvasImageSource, 33, 4)).toBe(
      undefined,
    );
    expect(sheet.put("tall", sprite(4, 40, "#ff0000").canvas as CanvasImageSource, 4, 40)).toBe(
      undefined,
    );
    expect(sheet.get("small")).toEqual({ x: 0, y: 0, w: 8, h: 8 });
  });

  it("forgets everything on clear", () => {
    const sheet = new SpriteSheet(surface, 32);
    sheet.put("a", sprite(8, 8, "#ff0000").canvas as CanvasImageSource, 8, 8);
    sheet.clear();
    expect(sheet.get("a")).toBeUndefined();
    expect(pixel(sheet, 1, 1)).toEqual([0, 0, 0, 0]);
  });
});
