import type { Surface } from "./scenery/layers";

/** A canvas of the page and its 2D context, for the map's layers, parts and sprites. */
export function browserSurface(w: number, h: number, readBack = false): Surface {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d", readBack ? { willReadFrequently: true } : undefined);
  if (ctx === null) throw new Error("map: the browser gives no 2D canvas");
  return { canvas, ctx };
}
