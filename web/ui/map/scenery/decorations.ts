import { decoKind } from "../generate";
import { hash2d } from "../hash";
import type { GameMap } from "../types";
import { AUTUMN_CROWNS, CHERRY_PINK, CROWNS, OUTLINE } from "./palette";
import type { Crown } from "./palette";
import type { Painter } from "./painter";
import type { Season } from "./season";

const T = 16;
const TRUNK = "#6b4423";
const TRUNK_DARK = "#4a2e18";
/** Seed of a tree's autumn colours. */
const AUTUMN_SEED = 15;
/** Seed of a flower's colours. */
const FLOWER_SEED = 8;
const FLOWER_COLOURS = ["#ff6a8a", "#ffd23a", "#ffffff", "#b08aff", "#ff9a3a"];

/** The colours of a tree's crown in a season; an autumn tree's come from its tile, the same every time. */
export function crownOf(kind: string, season: Season, x: number, y: number): Crown {
  if (kind === "cherry" && (season === "spring" || season === "summer")) {
    return [CHERRY_PINK[0], CHERRY_PINK[0], CHERRY_PINK[1], CHERRY_PINK[2], "#b85a82"];
  }
  if (season === "autumn") {
    if (kind === "pine" || kind === "palm") return CROWNS.summer;
    return AUTUMN_CROWNS[Math.floor(hash2d(x, y, AUTUMN_SEED) * AUTUMN_CROWNS.length)] as Crown;
  }
  return CROWNS[season];
}

function shadowAndTrunk(ground: Painter, px: number, py: number, trunkHeight: number): void {
  ground.shadow(px + 2, py + 11, 12, 4);
  ground.rect(px + 6, py + 16 - trunkHeight, 4, trunkHeight, OUTLINE);
  ground.rect(px + 7, py + 16 - trunkHeight, 2, trunkHeight - 1, TRUNK);
  ground.rect(px + 7, py + 16 - trunkHeight, 1, trunkHeight - 1, TRUNK_DARK);
}

function roundCrown(upper: Painter, px: number, py: number, c: Crown, fruit?: string): void {
  const [dark, main, light, shine, shade] = c;
  // A crown 16 wide rising 15 px above the tile.
  upper.disc(px + 8, py - 3, 6, dark);
  upper.disc(px + 8, py - 4, 5, main, false);
  upper.rect(px + 4, py + 1, 9, 2, shade);
  upper.disc(px + 6, py - 6, 2, light, false);
  upper.px(px + 5, py - 7, shine);
  upper.px(px + 10, py - 2, light);
  if (fruit !== undefined) {
    for (const [fx, fy] of [
      [4, -4],
      [10, -6],
      [8, -1],
      [12, -3],
    ] as const) {
      upper.px(px + fx, py + fy, fruit);
    }
  }
}

function pineCrown(upper: Painter, px: number, py: number, c: Crown): void {
  const [dark, main, light, shine] = c;
  for (let row = 0; row < 15; row++) {
    const half = 1 + Math.floor(((row % 5) + Math.floor(row / 5) * 2) * 0.9);
    upper.rect(px + 8 - half - 1, py - 14 + row, 2 * half + 2, 1, OUTLINE);
    upper.rect(px + 8 - half, py - 14 + row, 2 * half, 1, row % 5 === 4 ? dark : main);
    upper.px(px + 8 - half, py - 14 + row, light);
  }
  upper.px(px + 8, py - 15, shine);
}

function palmCrown(upper: Painter, px: number, py: number, c: Crown): void {
  const [dark, main, light] = c;
  upper.rect(px + 7, py - 10, 3, 12, OUTLINE);
  upper.rect(px + 8, py - 10, 1, 11, "#a07040");
  for (const dir of [-1, 1]) {
    for (let i = 0; i < 7; i++) {
      const fx = px + 8 + dir * (i + 1);
      const fy = py - 13 + Math.floor((i * i) / 9);
      upper.rect(fx - 1, fy - 1, 3, 3, OUTLINE);
      upper.rect(fx, fy, 1, 2, i % 2 === 0 ? main : dark);
    }
  }
  upper.rect(px + 6, py - 15, 5, 3, OUTLINE);
  upper.rect(px + 7, py - 14, 3, 2, light);
}

function cactus(ground: Painter, upper: Painter, px: number, py: number): void {
  ground.shadow(px + 4, py + 12, 8, 3);
  const green = "#3a9a4a";
  const light = "#6cc46a";
  upper.box(px + 6, py - 6, 5, 21, green);
  upper.box(px + 2, py - 1, 4, 8, green);
  upper.box(px + 11, py - 3, 4, 7, green);
  upper.rect(px + 7, py - 5, 1, 18, light);
}

function flower(ground: Painter, x: number, y: number): void {
  const a = FLOWER_COLOURS[Math.floor(hash2d(x, y, FLOWER_SEED) * FLOWER_COLOURS.length)] as string;
  const b = FLOWER_COLOURS[Math.floor(hash2d(y, x, FLOWER_SEED) * FLOWER_COLOURS.length)] as string;
  const px = x * T;
  const py = y * T;
  ground.rect(px + 4, py + 8, 1, 3, "#2f7a3c");
  ground.rect(px + 3, py + 6, 3, 2, a);
  ground.rect(px + 11, py + 5, 1, 3, "#2f7a3c");
  ground.rect(px + 10, py + 3, 3, 2, b);
}

/** Trees, flowers and cacti: shadows and trunks on the ground, crowns above. */
export function drawDecorations(
  ground: Painter,
  upper: Painter,
  m: GameMap,
  season: Season,
  from = 0,
  to = m.h,
  left = 0,
  right = m.w,
): void {
  for (let y = from; y < to; y++) {
    for (let x = left; x < right; x++) {
      const kind = decoKind(m.deco[y * m.w + x] as number);
      if (kind === undefined) continue;
      const px = x * T;
      const py = y * T;
      if (kind === "flower") {
        if (season !== "snow") flower(ground, x, y);
        continue;
      }
      if (kind === "cactus") {
        cactus(ground, upper, px, py);
        continue;
      }
      const crown = crownOf(kind, season, x, y);
      if (kind === "palm") {
        ground.shadow(px + 2, py + 11, 12, 4);
        palmCrown(upper, px, py, crown);
      } else if (kind === "pine") {
        shadowAndTrunk(ground, px, py, 5);
        pineCrown(upper, px, py, crown);
      } else {
        shadowAndTrunk(ground, px, py, 7);
        roundCrown(upper, px, py, crown, kind === "tangerine" ? "#ff9a1a" : undefined);
      }
    }
  }
}
