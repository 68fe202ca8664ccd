/** The little walking figure of the loading card: a pixel sprite drawn on a canvas. */

// One row per pixel row; characters pick the palette entry, "." is empty.
const BODY = [
  "...hhhh...",
  "..hhhhhh..",
  "..hssssh..",
  "..sesses..",
  "..ssssss..",
  "...ssss...",
  "..tttttt..",
  ".tttttttt.",
  ".sttttts..",
  "..tttttt..",
  "..pppppp..",
];
const LEGS = [
  ["..pp..pp..", "..pp..pp..", "..bb..bb.."],
  [".pp....pp.", "pp......pp", "bb......bb"],
];
const PALETTE: Record<string, string> = {
  h: "#6b3f1f",
  s: "#f2c29b",
  e: "#14162b",
  t: "#2ecc8f",
  p: "#4b33b8",
  b: "#1f2240",
};

export const SPRITE_W = 10;
export const SPRITE_H = BODY.length + 3;

export function drawWalker(ctx: CanvasRenderingContext2D, x: number, frame: number, scale: number) {
  const rows = [...BODY, ...(LEGS[frame % LEGS.length] ?? [])];
  rows.forEach((row, y) => {
    for (let i = 0; i < row.length; i++) {
      const colour = PALETTE[row[i] ?? "."];
      if (!colour) continue;
      ctx.fillStyle = colour;
      ctx.fillRect(Math.round(x) + i * scale, y * scale, scale, scale);
    }
  });
}
