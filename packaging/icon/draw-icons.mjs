// Draws the application icon in every hicolor size from the pixel grid beside this script.
// Each grid pixel becomes a whole square of device pixels (the largest integer scale that fits),
// centred, so the icon stays crisp at every size; nothing is smoothed.
// Usage: node draw-icons.mjs <grid.txt> <out folder>  (writes <out>/<N>x<N>/apps/<id>.png)
import { createCanvas } from "@napi-rs/canvas";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const ICON_NAME = "in.zarvo.tovalune";

export function parseGrid(text) {
  const lines = text.split("\n");
  const legend = new Map();
  const rows = [];
  for (const line of lines) {
    if (line.startsWith("#")) {
      for (const [, key, colour] of line.matchAll(/\b([a-z])=(#[0-9a-f]{6})\b/g))
        legend.set(key, colour);
    } else if (line.trim() !== "") {
      rows.push(line.trimEnd());
    }
  }
  const width = rows[0]?.length ?? 0;
  if (width === 0 || rows.length !== width)
    throw new Error(`the grid must be square, not ${width} x ${rows.length}`);
  rows.forEach((row, y) => {
    if (row.length !== width)
      throw new Error(`grid row ${y} has ${row.length} pixels, not ${width}`);
    for (const ch of row) {
      if (ch !== "." && !legend.has(ch))
        throw new Error(`grid row ${y} uses "${ch}", which the legend lacks`);
    }
  });
  return { rows, legend, width };
}

export function drawIcon(grid, size) {
  const scale = Math.floor(size / grid.width);
  if (scale < 1) throw new Error(`${size} px is smaller than the ${grid.width} px grid`);
  const offset = Math.floor((size - grid.width * scale) / 2);
  const canvas = createCanvas(size, size);
  const ctx = canvas.getContext("2d");
  ctx.imageSmoothingEnabled = false;
  grid.rows.forEach((row, y) => {
    [...row].forEach((ch, x) => {
      if (ch === ".") return;
      ctx.fillStyle = grid.legend.get(ch);
      ctx.fillRect(offset + x * scale, offset + y * scale, scale, scale);
    });
  });
  return canvas.encodeSync("png");
}

const [gridPath, outDir] = process.argv.slice(2);
if (gridPath && outDir) {
  const grid = parseGrid(readFileSync(gridPath, "utf8"));
  for (const size of ICON_SIZES) {
    const dir = join(outDir, `${size}x${size}`, "apps");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${ICON_NAME}.png`), drawIcon(grid, size));
  }
}
