import { createCanvas } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import type { Ctx } from "./painter";
import { outlineMask, silhouetteOf } from "./silhouette";

/** An RGBA image from rows of characters: "#" opaque, "+" half-transparent, "." empty. */
function image(rows: readonly string[]) {
  const w = rows[0]!.length;
  const data = new Uint8ClampedArray(w * rows.length * 4);
  rows.forEach((row, y) =>
    [...row].forEach((c, x) => {
      data[(y * w + x) * 4 + 3] = c === "#" ? 255 : c === "+" ? 60 : 0;
    }),
  );
  return { data, w, h: rows.length };
}

function show(mask: Uint8Array, w: number): string[] {
  const rows: string[] = [];
  for (let i = 0; i < mask.length; i += w)
    rows.push([...mask.slice(i, i + w)].map((v) => (v ? "o" : ".")).join(""));
  return rows;
}

describe("the focus outline", () => {
  it.each([
    {
      name: "one pixel grows to a square with its corners cut",
      grow: 2,
      rows: [".......", ".......", ".......", "...#...", ".......", ".......", "......."],
      ring: [".......", "..ooo..", ".ooooo.", ".oo.oo.", ".ooooo.", "..ooo..", "......."],
    },
    {
      name: "a grow of one keeps the corners",
      grow: 1,
      rows: [".....", ".....", "..#..", ".....", "....."],
      ring: [".....", ".ooo.", ".o.o.", ".ooo.", "....."],
    },
    {
      name: "a soft shadow is not part of the shape",
      grow: 1,
      rows: ["......", ".#++..", "......"],
      ring: ["ooo...", "o.o...", "ooo..."],
    },
    {
      name: "the ring stops at the image's edge and never covers the shape",
      grow: 2,
      rows: ["##...", "##...", "....."],
      ring: ["..oo.", "..oo.", "oooo."],
    },
  ])("$name", ({ rows, ring, grow }) => {
    const { data, w, h } = image(rows);
    expect(show(outlineMask(data, w, h, grow), w)).toEqual(ring);
  });

  it("takes a drawing's silhouette at its map position, with the ring in pale yellow", () => {
    const make = (w: number, h: number) => {
      const canvas = createCanvas(w, h);
      return { canvas, ctx: canvas.getContext("2d") as unknown as Ctx };
    };
    const s = silhouetteOf(make, { x: 100, y: 50, w: 4, h: 4 }, (g) => {
      g.fillStyle = "#123456";
      g.fillRect(101, 51, 2, 2);
    });
    expect({ x: s.x, y: s.y, w: s.w, h: s.h }).toEqual({ x: 98, y: 48, w: 8, h: 8 });
    const at = (surface: typeof s.ring, x: number, y: number) => [
      ...surface.ctx.getImageData(x - s.x, y - s.y, 1, 1).data,
    ];
    expect(at(s.ring, 100, 51)).toEqual([0xff, 0xf2, 0xb8, 255]);
    expect(at(s.ring, 101, 51)).toEqual([0, 0, 0, 0]);
    expect(at(s.shape, 101, 51)).toEqual([0, 0, 0, 255]);
    expect(at(s.shape, 100, 51)).toEqual([0, 0, 0, 0]);
    // Three pixels out is beyond the ring.
    expect(at(s.ring, 98, 51)[3]).toBe(0);
  });
});
