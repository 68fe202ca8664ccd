import { OUTLINE } from "./palette";

/** The part of the canvas API the drawings use; the browser's and the test canvas both have it. */
export type Ctx = CanvasRenderingContext2D;

/** Pixel-art drawing in whole map pixels, on one context. */
export class Painter {
  constructor(readonly g: Ctx) {}

  rect(x: number, y: number, w: number, h: number, colour: string): void {
    if (w <= 0 || h <= 0) return;
    this.g.fillStyle = colour;
    this.g.fillRect(Math.round(x), Math.round(y), Math.round(w), Math.round(h));
  }

  px(x: number, y: number, colour: string): void {
    this.rect(x, y, 1, 1, colour);
  }

  /** A filled box with the shared dark outline. */
  box(x: number, y: number, w: number, h: number, fill: string): void {
    this.rect(x, y, w, h, OUTLINE);
    this.rect(x + 1, y + 1, w - 2, h - 2, fill);
  }

  /** A filled pixel disc, with the outline around it unless told otherwise. */
  disc(cx: number, cy: number, r: number, fill: string, outline = true): void {
    const span = (radius: number, colour: string) => {
      for (let dy = -radius; dy <= radius; dy++) {
        const half = Math.round(Math.sqrt(radius * radius - dy * dy));
        this.rect(cx - half, cy + dy, 2 * half + 1, 1, colour);
      }
    };
    if (outline) span(r + 1, OUTLINE);
    span(r, fill);
  }

  /** A roof that rises to a ridge: rows narrowing upwards, outlined. */
  gable(x: number, y: number, w: number, h: number, fill: string, shade: string): void {
    for (let row = 0; row < h; row++) {
      const inset = Math.round(((h - 1 - row) * (w / 2 - 1)) / Math.max(1, h));
      const yy = y + row;
      this.rect(x + inset, yy, w - 2 * inset, 1, OUTLINE);
      this.rect(x + inset + 1, yy, w - 2 * inset - 2, 1, row % 3 === 2 ? shade : fill);
    }
    this.rect(x, y + h, w, 1, OUTLINE);
  }

  /** A soft shadow under a footprint. */
  shadow(x: number, y: number, w: number, h: number): void {
    const alpha = this.g.globalAlpha;
    this.g.globalAlpha = alpha * 0.22;
    this.rect(x + 2, y + 2, w, h, "#000000");
    this.g.globalAlpha = alpha;
  }
}

/** Anything that can fill whole-pixel rectangles with a colour. */
export interface RectFiller {
  rect(x: number, y: number, w: number, h: number, colour: string): void;
}

/**
 * Opaque rectangles written straight into an RGBA buffer: for the ground, which is tens of
 * thousands of tiles of small rectangles, this is far cheaper than one canvas call each.
 */
export class Raster implements RectFiller {
  private readonly words: Uint32Array;
  private readonly colours = new Map<string, number>();

  /** `x` and `y`: the map pixel at the buffer's top-left corner (a chunk of the map). */
  constructor(
    data: Uint8ClampedArray,
    readonly w: number,
    readonly h: number,
    readonly x = 0,
    readonly y = 0,
  ) {
    this.words = new Uint32Array(data.buffer, data.byteOffset, w * h);
  }

  private word(colour: string): number {
    let v = this.colours.get(colour);
    if (v === undefined) {
      const n = Number.parseInt(colour.slice(1), 16);
      const [r, g, b] = [(n >> 16) & 255, (n >> 8) & 255, n & 255];
      // Canvas pixel buffers are RGBA bytes; read as one little-endian word that is ABGR.
      v = ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0;
      this.colours.set(colour, v);
    }
    return v;
  }

  /** Every pixel in one colour. */
  fill(colour: string): void {
    this.words.fill(this.word(colour));
  }

  rect(x: number, y: number, w: number, h: number, colour: string): void {
    const x0 = Math.max(0, Math.round(x) - this.x);
    const y0 = Math.max(0, Math.round(y) - this.y);
    const x1 = Math.min(this.w, Math.round(x + w) - this.x);
    const y1 = Math.min(this.h, Math.round(y + h) - this.y);
    if (x1 <= x0 || y1 <= y0) return;
    const v = this.word(colour);
    for (let yy = y0; yy < y1; yy++) this.words.fill(v, yy * this.w + x0, yy * this.w + x1);
  }
}
