/** The outline of a thing within reach: its drawn shape, grown by a few map pixels. */
import type { MakeSurface, Surface } from "./layers";
import type { Ctx } from "./painter";

/** How far the outline reaches beyond the shape, in map pixels. */
export const OUTLINE_GROW_PX = 2;
export const FOCUS_COLOUR = "#fff2b8";
/** Pixels at least this opaque belong to the shape; soft shadows and glows do not. */
const SOLID_ALPHA = 128;

/**
 * The ring around a shape: the pixels within `grow` of an opaque pixel that are not opaque
 * themselves. The reach is a square with its corners cut, so the outline keeps the pixel
 * art's square steps without turning into a box. `rgba` holds `w` × `h` pixels.
 */
export function outlineMask(
  rgba: ArrayLike<number>,
  w: number,
  h: number,
  grow = OUTLINE_GROW_PX,
): Uint8Array {
  const solid = new Uint8Array(w * h);
  for (let i = 0; i < w * h; i++) solid[i] = (rgba[i * 4 + 3] ?? 0) >= SOLID_ALPHA ? 1 : 0;
  const ring = new Uint8Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (solid[y * w + x] === 0) continue;
      for (let dy = -grow; dy <= grow; dy++) {
        const yy = y + dy;
        if (yy < 0 || yy >= h) continue;
        for (let dx = -grow; dx <= grow; dx++) {
          if (grow > 1 && Math.abs(dx) === grow && Math.abs(dy) === grow) continue;
          const xx = x + dx;
          if (xx < 0 || xx >= w) continue;
          const j = yy * w + xx;
          if (solid[j] === 0) ring[j] = 1;
        }
      }
    }
  }
  return ring;
}

/** A thing's outline and its own shape, ready to copy onto the map at (x, y) map pixels. */
export interface Silhouette {
  /** The outline in the focus colour. */
  readonly ring: Surface;
  /** The shape itself, opaque where the thing is (what the night lets show through). */
  readonly shape: Surface;
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

/**
 * Draws a thing alone into a scratch surface and takes its silhouette. `bounds` (map pixels)
 * must hold the whole drawing; `draw` paints it at its map position.
 */
export function silhouetteOf(
  make: MakeSurface,
  bounds: { x: number; y: number; w: number; h: number },
  draw: (g: Ctx) => void,
  grow = OUTLINE_GROW_PX,
): Silhouette {
  const x = Math.floor(bounds.x) - grow;
  const y = Math.floor(bounds.y) - grow;
  const w = Math.ceil(bounds.w) + 2 * grow;
  const h = Math.ceil(bounds.h) + 2 * grow;
  const scratch = make(w, h, true);
  scratch.ctx.imageSmoothingEnabled = false;
  scratch.ctx.save();
  scratch.ctx.translate(-x, -y);
  draw(scratch.ctx);
  scratch.ctx.restore();
  const drawn = scratch.ctx.getImageData(0, 0, w, h);
  const ring = outlineMask(drawn.data, w, h, grow);
  const paint = (surface: Surface, on: (i: number) => boolean, rgb: readonly number[]) => {
    const image = surface.ctx.createImageData(w, h);
    for (let i = 0; i < w * h; i++) {
      if (!on(i)) continue;
      image.data.set([rgb[0] ?? 0, rgb[1] ?? 0, rgb[2] ?? 0, 255], i * 4);
    }
    surface.ctx.putImageData(image, 0, 0);
  };
  const ringSurface = make(w, h);
  paint(ringSurface, (i) => ring[i] === 1, [0xff, 0xf2, 0xb8]);
  const shape = make(w, h);
  paint(shape, (i) => (drawn.data[i * 4 + 3] ?? 0) >= SOLID_ALPHA, [0, 0, 0]);
  return { ring: ringSurface, shape, x, y, w, h };
}
