import { spriteHeight } from "../geometry";
import type { Building } from "../types";
import { OUTLINE, PANES } from "./palette";
import type { Painter } from "./painter";

const T = 16;

/** A window pane, in map pixels: it can light up at night. */
export interface WindowRect {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

/** Where a building is drawn: its footprint and how far its drawing rises above it, in pixels. */
export interface Frame {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
  /** The top of the drawing: the footprint's top less the sprite height. */
  readonly top: number;
}

export function frameOf(b: Building): Frame {
  const x = b.x * T;
  const y = b.y * T;
  return { x, y, w: b.w * T, h: b.h * T, top: Math.round(y - spriteHeight(b.kind) * T) };
}

/** What a drawing draws with: the painter and the list its window panes go to. */
interface Art {
  readonly p: Painter;
  readonly f: Frame;
  readonly windows: WindowRect[];
}

function pane(a: Art, x: number, y: number, w: number, h: number, lit = 0): void {
  a.p.rect(x - 1, y - 1, w + 2, h + 2, OUTLINE);
  a.p.rect(x, y, w, h, PANES[lit % 2] as string);
  a.p.rect(x, y, 1, 1, "#ffffff");
  a.windows.push({ x, y, w, h });
}

function door(a: Art, cx: number, bottom: number, colour: string, w = 6, h = 9): void {
  a.p.box(cx - w / 2, bottom - h, w, h, colour);
  a.p.px(cx + w / 2 - 2, bottom - h / 2, "#ffe08a");
}

type RoofKind = "gable" | "flat" | "tiled" | "awning" | "dome" | "cone";

interface ShopStyle {
  readonly wall: string;
  readonly roof: string;
  readonly roofShade?: string;
  readonly roofKind?: RoofKind;
  readonly trim?: string;
  readonly sign?: string;
  readonly doorColour?: string;
  readonly chimney?: boolean;
  readonly columns?: boolean;
  readonly emblem?: (a: Art, cx: number, cy: number) => void;
}

/** The common building: a roof, a wall with window rows, a door in the middle of the front. */
function shop(a: Art, s: ShopStyle): void {
  const { p, f } = a;
  const total = f.y + f.h - f.top;
  const kind = s.roofKind ?? "gable";
  const pitched = kind === "gable" || kind === "cone" || kind === "tiled";
  // A pitched roof takes a third of the height; a flat one, an awning or a dome sit on the wall.
  const roofH = pitched
    ? Math.min(16, Math.max(6, Math.round(total * 0.34)))
    : kind === "dome"
      ? 10
      : 4;
  const bodyTop = f.top + roofH;
  const bottom = f.y + f.h - 1;
  const cx = f.x + f.w / 2;
  p.shadow(f.x, f.y + f.h - 6, f.w, 6);
  p.box(f.x + 1, bodyTop, f.w - 2, bottom - bodyTop, s.wall);
  p.rect(f.x + 2, bottom - 3, f.w - 4, 2, s.trim ?? s.roofShade ?? s.roof);
  const shade = s.roofShade ?? s.roof;
  switch (kind) {
    case "gable":
      p.gable(f.x - 1, f.top, f.w + 2, roofH, s.roof, shade);
      break;
    case "flat":
      p.box(f.x, bodyTop - 4, f.w, 5, s.roof);
      p.rect(f.x + 2, bodyTop - 3, f.w - 4, 1, shade);
      break;
    case "tiled":
      p.box(f.x - 2, f.top + roofH - 7, f.w + 4, 7, s.roof);
      p.box(f.x + 3, f.top + 1, f.w - 6, roofH - 7, s.roof);
      for (let x = f.x; x < f.x + f.w; x += 3) p.px(x, f.top + roofH - 3, shade);
      p.rect(f.x - 3, f.top + roofH - 9, 3, 3, OUTLINE);
      p.rect(f.x + f.w, f.top + roofH - 9, 3, 3, OUTLINE);
      break;
    case "awning":
      p.box(f.x, bodyTop - 3, f.w, 4, s.roof);
      for (let x = f.x + 2; x < f.x + f.w - 2; x += 6) p.rect(x, bodyTop + 1, 3, 4, shade);
      p.rect(f.x + 1, bodyTop + 1, f.w - 2, 1, OUTLINE);
      break;
    case "dome":
      p.box(f.x, bodyTop - 3, f.w, 4, s.roof);
      p.disc(cx, bodyTop - 6, Math.min(8, Math.floor(f.w / 4)), shade);
      break;
    case "cone":
      p.gable(f.x + 2, f.top, f.w - 4, roofH, s.roof, shade);
      break;
  }
  if (s.chimney) p.box(f.x + f.w - 10, f.top + 2, 5, Math.max(6, roofH - 4), "#8a4a3a");
  if (s.columns) {
    for (let x = f.x + 4; x < f.x + f.w - 4; x += 7)
      p.box(x, bodyTop + 2, 4, bottom - bodyTop - 4, "#f0ece0");
  } else {
    // One row of panes on a low front, two on a tall one; none where the door and sign are.
    const rows = bottom - bodyTop >= 44 ? 2 : 1;
    for (let row = 0; row < rows; row++) {
      const wy = bodyTop + 5 + row * 13;
      for (let x = f.x + 6; x + 7 <= f.x + f.w - 5; x += 13) {
        if (row === rows - 1 && Math.abs(x + 3 - cx) < 10) continue;
        pane(a, x, wy, 7, 6, (x + wy) >> 3);
        a.p.rect(x + 3, wy, 1, 6, s.wall);
      }
    }
  }
  if (s.sign !== undefined) {
    const sw = Math.min(f.w - 8, 26);
    p.box(cx - sw / 2, bottom - 16, sw, 5, s.sign);
    p.rect(cx - sw / 2 + 3, bottom - 14, sw - 6, 1, "#ffffff");
  }
  door(a, cx, bottom - 1, s.doorColour ?? "#6b4423");
  s.emblem?.(a, cx, bodyTop + 6);
}

function clockFace(a: Art, cx: number, cy: number): void {
  a.p.disc(cx, cy, 4, "#fff6dc");
  a.p.rect(cx, cy - 3, 1, 3, OUTLINE);
  a.p.rect(cx, cy, 3, 1, OUTLINE);
}

function cross(colour: string) {
  return (a: Art, cx: number, cy: number) => {
    a.p.rect(cx - 1, cy - 3, 3, 7, colour);
    a.p.rect(cx - 3, cy - 1, 7, 3, colour);
  };
}

function note(a: Art, cx: number, cy: number): void {
  a.p.rect(cx + 1, cy - 4, 1, 6, OUTLINE);
  a.p.rect(cx - 1, cy + 1, 3, 2, OUTLINE);
  a.p.rect(cx + 2, cy - 4, 2, 1, OUTLINE);
}

const SHOPS: Readonly<Record<string, ShopStyle>> = {
  home: {
    wall: "#f1dca8",
    roof: "#c0443a",
    roofShade: "#9a3028",
    chimney: true,
    doorColour: "#2ecc8f",
  },
  house: { wall: "#e8d7b8", roof: "#b85a3a", roofShade: "#8a3e28" },
  cozyhouse: { wall: "#f3e4c0", roof: "#7a5ab0", roofShade: "#5a3e8a", chimney: true },
  cafe: {
    wall: "#f3e4c8",
    roof: "#d06a4a",
    roofShade: "#fff2e0",
    roofKind: "awning",
    sign: "#7a4a2a",
  },
  market: {
    wall: "#f0e0b0",
    roof: "#2ecc8f",
    roofShade: "#ffffff",
    roofKind: "awning",
    sign: "#0e5a3a",
  },
  hotel: { wall: "#d8c0a0", roof: "#5a3a7a", roofKind: "flat", sign: "#c9a45a" },
  school: { wall: "#e8c8a0", roof: "#c0443a", sign: "#3f8fd5", emblem: clockFace },
  library: { wall: "#d8d0c0", roof: "#4a5a8a", columns: true, sign: "#7a5a22" },
  port: { wall: "#dcd6c8", roof: "#2f5fa8", roofShade: "#1f4a88", sign: "#ffffff" },
  customs: { wall: "#e0e0e8", roof: "#3a4a6a", roofKind: "flat", sign: "#c03a3a" },
  station: { wall: "#d8b890", roof: "#6a3a2a", sign: "#2a3a6a", emblem: clockFace },
  restaurant: {
    wall: "#f0dcc0",
    roof: "#b03a3a",
    roofShade: "#ffffff",
    roofKind: "awning",
    sign: "#2a2a3a",
  },
  pharmacy: { wall: "#f4f6f8", roof: "#2ecc8f", roofKind: "flat", emblem: cross("#2ecc8f") },
  pub: {
    wall: "#3a5a3a",
    roof: "#2a2a2a",
    roofKind: "flat",
    sign: "#c9a45a",
    doorColour: "#7a2a2a",
  },
  clothesshop: {
    wall: "#f6e0ec",
    roof: "#d0508a",
    roofShade: "#ffffff",
    roofKind: "awning",
    sign: "#8a2a5a",
  },
  townhall: { wall: "#e8e0d0", roof: "#4a6a5a", roofKind: "dome", columns: true },
  musichouse: { wall: "#f0d0f0", roof: "#8a3ad0", roofShade: "#6a2ab0", emblem: note },
  toyshop: {
    wall: "#fff0c0",
    roof: "#ff7ab0",
    roofShade: "#3f8fd5",
    roofKind: "awning",
    sign: "#ffb020",
  },
  bakery: {
    wall: "#f8e8c8",
    roof: "#c98a4a",
    roofShade: "#fff6e0",
    roofKind: "awning",
    sign: "#8a5a2a",
    chimney: true,
  },
  clockhouse: { wall: "#e0d0b0", roof: "#5a4a3a", emblem: clockFace },
  healer: { wall: "#f0f8f0", roof: "#3aa86a", emblem: cross("#c03a3a") },
  inn: { wall: "#e8d0a0", roof: "#6a4a8a", chimney: true, sign: "#c9a45a" },
  cornershop: { wall: "#3a4a7a", roof: "#2a2a3a", roofKind: "flat", sign: "#ffd23a" },
  chippy: {
    wall: "#3a7ab0",
    roof: "#ffffff",
    roofShade: "#3a7ab0",
    roofKind: "awning",
    sign: "#ffd23a",
  },
  bnb: { wall: "#f0e8e0", roof: "#4a4a5a", chimney: true, doorColour: "#c03a3a" },
  chemist: { wall: "#e8f0f8", roof: "#2a6a4a", roofKind: "flat", emblem: cross("#2ecc8f") },
  tearoom: {
    wall: "#f8e0e8",
    roof: "#8ac8a0",
    roofShade: "#ffffff",
    roofKind: "awning",
    sign: "#5a8a6a",
  },
  tube: { wall: "#c8c0b8", roof: "#6a3a2a", roofKind: "flat", emblem: tubeSign },
  terrace: { wall: "#b86a4a", roof: "#4a4a5a", chimney: true },
  museum: { wall: "#e8e4d8", roof: "#a8a090", columns: true },
  palace: { wall: "#e8dcc0", roof: "#a8986a", roofKind: "flat", columns: true },
  rental: { wall: "#f0f0f0", roof: "#ffb020", roofKind: "flat", sign: "#2a2a3a" },
  diner: { wall: "#e0e8f0", roof: "#d03a4a", roofKind: "flat", sign: "#3fc8d5" },
  beachhotel: { wall: "#fff0e0", roof: "#3fc8d5", roofKind: "flat", sign: "#ff7ab0" },
  pizza: {
    wall: "#f0e0c8",
    roof: "#2e9a4a",
    roofShade: "#d03a3a",
    roofKind: "awning",
    sign: "#d03a3a",
  },
  kmarket: { wall: "#f4f4f4", roof: "#3a7ad0", roofKind: "flat", sign: "#ff5a3a" },
  bbq: {
    wall: "#c08a5a",
    roof: "#2a2a2a",
    roofShade: "#d03a3a",
    roofKind: "awning",
    sign: "#ff9a3a",
    chimney: true,
  },
  karaoke: { wall: "#3a2a5a", roof: "#ff3aa0", roofKind: "flat", sign: "#3affd0", emblem: note },
  spa: { wall: "#f0e8d8", roof: "#6a8aa0", roofKind: "tiled", sign: "#3fc8d5" },
  kpop: { wall: "#2a2a3a", roof: "#ff5ab0", roofKind: "flat", sign: "#ffd23a", emblem: star },
  kpalace: {
    wall: "#c04a3a",
    roof: "#2a5a4a",
    roofShade: "#1a3a2a",
    roofKind: "tiled",
    columns: true,
  },
  hanok: {
    wall: "#f0e4c8",
    roof: "#4a4e5a",
    roofShade: "#30343f",
    roofKind: "tiled",
    doorColour: "#8a5a2a",
  },
  subway: { wall: "#c8ccd4", roof: "#3a8a4a", roofKind: "flat", sign: "#ffffff" },
  studio: { wall: "#e8e0d0", roof: "#8a7a6a", roofKind: "flat", sign: "#2a2a3a", emblem: star },
  cinema: { wall: "#6a2a3a", roof: "#2a2a2a", roofKind: "flat", sign: "#ffd23a", emblem: star },
  surfshack: {
    wall: "#f0c890",
    roof: "#3fc8d5",
    roofShade: "#ffffff",
    roofKind: "awning",
    sign: "#ff7a3a",
  },
  motel: { wall: "#f0d8b0", roof: "#3a8a8a", roofKind: "flat", sign: "#ff3a6a" },
  ranger: { wall: "#8a6a4a", roof: "#3a5a3a", roofShade: "#2a4a2a" },
  theater: { wall: "#8a2a3a", roof: "#c9a45a", roofKind: "flat", sign: "#ffe08a", emblem: star },
  westend: { wall: "#d8c8b0", roof: "#5a3a2a", columns: true, sign: "#c03a3a" },
  airport: { wall: "#dce6f0", roof: "#7a8aa0", roofKind: "dome", sign: "#3f8fd5" },
  gas: { wall: "#f4f4f4", roof: "#d03a3a", roofKind: "flat", sign: "#ffd23a" },
  barn: { wall: "#b03a2a", roof: "#6a2a1a", roofShade: "#ffffff", doorColour: "#f0e0c0" },
  foodtent: { wall: "#f0e0c0", roof: "#ff5a3a", roofShade: "#ffd23a", roofKind: "awning" },
  hillhouse: { wall: "#8ac8f0", roof: "#ff7a5a", roofKind: "flat" },
  treehouse: { wall: "#a07040", roof: "#3a8a3a", roofShade: "#2a6a2a" },
};

function tubeSign(a: Art, cx: number, cy: number): void {
  a.p.disc(cx, cy, 4, "#d03a3a");
  a.p.disc(cx, cy, 2, "#ffffff", false);
  a.p.box(cx - 7, cy - 1, 15, 3, "#1f3a8a");
}

function star(a: Art, cx: number, cy: number): void {
  a.p.rect(cx - 1, cy - 3, 3, 7, "#ffd23a");
  a.p.rect(cx - 3, cy - 1, 7, 3, "#ffd23a");
}

type Draw = (a: Art) => void;

/** A round animal body seen from the side, with legs and a head. */
function animal(
  body: string,
  spots: string | undefined,
  head: string,
  legs: string,
  tall = 0,
): Draw {
  return ({ p, f }) => {
    const bottom = f.y + f.h;
    const w = Math.min(f.w - 2, 24);
    const x = f.x + (f.w - w) / 2;
    const top = Math.max(f.top, bottom - 12 - tall);
    p.shadow(x, bottom - 4, w, 4);
    for (const lx of [x + 3, x + w - 6]) p.box(lx, bottom - 5 - tall / 2, 3, 5 + tall / 2, legs);
    p.box(x, top + 2, w - 4, bottom - top - 6 - tall / 2, body);
    if (spots !== undefined) {
      p.rect(x + 4, top + 4, 4, 2, spots);
      p.rect(x + w - 12, top + 5, 3, 2, spots);
    }
    p.box(x + w - 8, top - Math.floor(tall / 2), 8, 7, head);
    p.px(x + w - 3, top + 1 - Math.floor(tall / 2), OUTLINE);
  };
}

function tower(wall: string, roof: string, stripes?: string, lamp = false): Draw {
  return (a) => {
    const { p, f } = a;
    const bottom = f.y + f.h;
    const w = Math.max(10, Math.min(f.w - 4, 24));
    const x = f.x + (f.w - w) / 2;
    p.shadow(x, bottom - 5, w, 5);
    p.box(x, f.top + 10, w, bottom - f.top - 10, wall);
    if (stripes !== undefined) {
      for (let y = f.top + 16; y < bottom - 6; y += 10) p.rect(x + 1, y, w - 2, 4, stripes);
    }
    if (lamp) {
      p.box(x + 2, f.top + 4, w - 4, 7, "#ffe08a");
      p.rect(x + 3, f.top + 6, w - 6, 2, "#fff6dc");
    }
    p.gable(x - 2, f.top, w + 4, lamp ? 5 : 10, roof, roof);
    for (let y = f.top + 18; y < bottom - 10; y += 12) pane(a, x + w / 2 - 2, y, 4, 5);
    door(a, x + w / 2, bottom - 1, "#4a2e18", 5, 8);
  };
}

function skyscraper(a: Art): void {
  const { p, f } = a;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 6, f.w, 6);
  p.box(f.x + 2, f.top + 6, f.w - 4, bottom - f.top - 6, "#6a7a90");
  p.box(f.x + f.w / 2 - 3, f.top, 6, 7, "#8a9ab0");
  for (let y = f.top + 10; y < bottom - 14; y += 7) {
    for (let x = f.x + 6; x < f.x + f.w - 8; x += 7) pane(a, x, y, 4, 4, (x ^ y) >> 2);
  }
  door(a, f.x + f.w / 2, bottom - 1, "#2a3a5a", 8, 10);
}

function needleTower(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(cx - 8, bottom - 5, 16, 5);
  p.box(cx - 2, f.top + 4, 5, bottom - f.top - 4, "#e8e8f0");
  p.box(cx - 9, f.top + 22, 19, 8, "#c8ccd8");
  pane(a, cx - 6, f.top + 25, 3, 2);
  pane(a, cx + 3, f.top + 25, 3, 2);
  p.rect(cx, f.top, 1, 5, "#ff3a3a");
  p.box(cx - 10, bottom - 12, 21, 12, "#b8bcc8");
  door(a, cx, bottom - 1, "#3a3e4a", 6, 8);
}

function pagoda(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 5, f.w, 5);
  const floors = 4;
  const floorH = Math.floor((bottom - f.top - 6) / floors);
  for (let i = 0; i < floors; i++) {
    const w = f.w - 4 - i * 8;
    const y = bottom - (i + 1) * floorH;
    p.box(cx - w / 2 + 3, y + 3, w - 6, floorH - 3, "#c04a3a");
    p.box(cx - w / 2 - 2, y, w + 4, 4, "#3a4a4a");
  }
  p.rect(cx, f.top, 1, 6, "#c9a45a");
  door(a, cx, bottom - 1, "#6b4423", 6, 8);
}

function castle(a: Art): void {
  const { p, f } = a;
  const bottom = f.y + f.h;
  const stone = "#a8a8b0";
  p.shadow(f.x, bottom - 5, f.w, 5);
  p.box(f.x + 2, f.top + 14, f.w - 4, bottom - f.top - 14, stone);
  for (const tx of [f.x, f.x + f.w - 12]) {
    p.box(tx, f.top + 4, 12, bottom - f.top - 4, "#b8b8c0");
    for (let x = tx; x < tx + 12; x += 4) p.box(x, f.top, 3, 5, "#b8b8c0");
    pane(a, tx + 4, f.top + 12, 3, 5);
  }
  for (let x = f.x + 14; x < f.x + f.w - 14; x += 5) p.box(x, f.top + 10, 3, 5, stone);
  door(a, f.x + f.w / 2, bottom - 1, "#4a2e18", 8, 11);
}

function walls(colour: string, flag: string): Draw {
  return ({ p, f }) => {
    const bottom = f.y + f.h;
    p.shadow(f.x, bottom - 5, f.w, 5);
    p.box(f.x, f.top + 4, f.w, bottom - f.top - 4, colour);
    for (let x = f.x; x < f.x + f.w; x += 6) p.box(x, f.top, 4, 6, colour);
    for (let y = f.top + 10; y < bottom - 4; y += 6) p.rect(f.x + 2, y, f.w - 4, 1, "#6a6a78");
    p.rect(f.x + f.w / 2, f.top - 8, 1, 9, OUTLINE);
    p.box(f.x + f.w / 2 + 1, f.top - 8, 7, 5, flag);
    p.box(f.x + f.w / 2 - 5, bottom - 12, 10, 12, "#4a2e18");
  };
}

function wizardTower(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  const w = Math.min(f.w - 6, 26);
  p.shadow(cx - w / 2, bottom - 5, w, 5);
  p.box(cx - w / 2, f.top + 30, w, bottom - f.top - 30, "#7a6a9a");
  p.gable(cx - w / 2 - 4, f.top, w + 8, 31, "#4a2a8a", "#ffd23a");
  for (let y = f.top + 36; y < bottom - 14; y += 12) pane(a, cx - 2, y, 4, 6);
  door(a, cx, bottom - 1, "#3a1a5a", 6, 10);
}

function mushroomHouse(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(f.x + 4, bottom - 5, f.w - 8, 5);
  p.box(f.x + 8, f.top + 22, f.w - 16, bottom - f.top - 22, "#f4ead8");
  const capR = Math.min(16, Math.floor(f.w / 2) - 2);
  p.disc(cx, f.top + capR + 1, capR, "#d83a3a");
  p.rect(cx - capR, f.top + capR + 1, 2 * capR + 1, 6, "#d83a3a");
  p.rect(cx - capR, f.top + capR + 7, 2 * capR + 1, 1, OUTLINE);
  for (const [dx, dy] of [
    [-14, 8],
    [6, 4],
    [-2, 14],
    [14, 14],
  ] as const) {
    p.disc(cx + dx, f.top + dy, 2, "#ffffff", false);
  }
  pane(a, cx - 12, bottom - 16, 5, 5);
  door(a, cx + 4, bottom - 1, "#8a5a2a", 6, 10);
}

function treehouse(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(f.x + 4, bottom - 6, f.w - 8, 6);
  p.box(cx - 5, f.top + 30, 10, bottom - f.top - 30, "#6b4423");
  p.disc(cx, f.top + 16, Math.min(14, Math.floor(f.w / 2) - 3), "#2e6e3c");
  p.disc(cx - 6, f.top + 12, 6, "#4aa556", false);
  p.box(cx - 14, f.top + 26, 28, 16, "#c08a50");
  p.gable(cx - 16, f.top + 16, 32, 10, "#b03a2a", "#8a2a1a");
  pane(a, cx - 9, f.top + 30, 5, 5);
  door(a, cx + 5, f.top + 41, "#6b4423", 6, 9);
  for (let y = f.top + 44; y < bottom - 2; y += 4) p.rect(cx - 2, y, 5, 1, "#c9a45a");
}

function shipwreck(a: Art): void {
  const { p, f } = a;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 5, f.w, 5);
  p.box(f.x, bottom - 22, f.w, 20, "#7a4e28");
  for (let y = bottom - 18; y < bottom - 4; y += 4) p.rect(f.x + 1, y, f.w - 2, 1, "#4a2e18");
  p.rect(f.x + f.w / 2, f.top + 4, 2, bottom - 22 - f.top - 4, OUTLINE);
  p.box(f.x + f.w / 2 - 16, f.top + 8, 30, 24, "#e8e0d0");
  p.rect(f.x + f.w / 2 - 8, f.top + 14, 14, 8, "#2a2a2a");
  p.box(f.x + f.w / 2 + 2, f.top, 10, 6, "#2a2a2a");
  pane(a, f.x + 8, bottom - 16, 4, 4);
  door(a, f.x + f.w - 12, bottom - 3, "#4a2e18", 6, 9);
}

function circusTent(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 5, f.w, 5);
  p.box(f.x + 2, f.top + 30, f.w - 4, bottom - f.top - 30, "#f4f0e8");
  for (let x = f.x + 4; x < f.x + f.w - 4; x += 8)
    p.rect(x, f.top + 31, 4, bottom - f.top - 32, "#d83a3a");
  p.gable(f.x, f.top + 4, f.w, 27, "#d83a3a", "#ffffff");
  p.rect(cx, f.top, 1, 6, OUTLINE);
  p.box(cx + 1, f.top, 6, 4, "#ffd23a");
  door(a, cx, bottom - 1, "#2a2a3a", 10, 14);
}

function balloon(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 5, f.w, 5);
  p.box(f.x + 2, bottom - 18, f.w - 4, 16, "#c9a45a");
  p.disc(cx, f.top + 20, 18, "#ff5a5a");
  p.rect(cx - 6, f.top + 3, 4, 34, "#ffd23a");
  p.rect(cx + 3, f.top + 3, 4, 34, "#3f8fd5");
  p.rect(cx - 10, f.top + 40, 1, bottom - 18 - f.top - 40, OUTLINE);
  p.rect(cx + 10, f.top + 40, 1, bottom - 18 - f.top - 40, OUTLINE);
  p.box(cx - 8, f.top + 46, 16, 10, "#8a5a2a");
  door(a, cx, bottom - 3, "#6b4423");
}

function gatehouse(a: Art): void {
  const { p, f } = a;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 5, f.w, 5);
  p.box(f.x, f.top + 6, f.w, bottom - f.top - 6, "#9a9aa8");
  for (let x = f.x; x < f.x + f.w; x += 6) p.box(x, f.top, 4, 7, "#9a9aa8");
  p.box(f.x + f.w / 2 - 9, bottom - 22, 18, 22, "#2a2a3a");
  for (let x = f.x + f.w / 2 - 7; x < f.x + f.w / 2 + 8; x += 4)
    p.rect(x, bottom - 21, 1, 20, "#6a6a78");
  pane(a, f.x + 5, f.top + 12, 4, 5);
  pane(a, f.x + f.w - 9, f.top + 12, 4, 5);
}

function lighthouse(a: Art): void {
  tower("#f4f4f4", "#c03a3a", "#d83a3a", true)(a);
}

function wheel(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  const r = Math.floor(Math.min(f.w, bottom - f.top) / 2) - 3;
  const cy = f.top + r + 2;
  p.shadow(f.x, bottom - 4, f.w, 4);
  p.rect(cx - 10, cy, 2, bottom - cy, OUTLINE);
  p.rect(cx + 9, cy, 2, bottom - cy, OUTLINE);
  for (let i = 0; i < 48; i++) {
    const t = (i / 48) * Math.PI * 2;
    p.rect(cx + Math.round(Math.cos(t) * r), cy + Math.round(Math.sin(t) * r), 2, 2, OUTLINE);
  }
  for (let i = 0; i < 8; i++) {
    const t = (i / 8) * Math.PI * 2;
    for (let s = 2; s < r; s += 2)
      p.px(cx + Math.round(Math.cos(t) * s), cy + Math.round(Math.sin(t) * s), "#a8acba");
    p.box(
      cx + Math.round(Math.cos(t) * r) - 3,
      cy + Math.round(Math.sin(t) * r) - 2,
      6,
      5,
      i % 2 ? "#ff7ab0" : "#3fc8d5",
    );
  }
  p.box(f.x + 4, bottom - 10, f.w - 8, 10, "#e8e8f0");
}

function arena(colour: string, field: string): Draw {
  return (a) => {
    const { p, f } = a;
    const bottom = f.y + f.h;
    p.shadow(f.x, bottom - 6, f.w, 6);
    p.box(f.x, f.top + 4, f.w, bottom - f.top - 4, colour);
    p.box(f.x + 6, f.top + 8, f.w - 12, Math.max(6, f.y - f.top + 8), field);
    for (let x = f.x + 4; x < f.x + f.w - 4; x += 6) p.rect(x, bottom - 14, 3, 8, "#e8e8f0");
    p.rect(f.x + 2, f.top, 1, 5, OUTLINE);
    p.rect(f.x + f.w - 3, f.top, 1, 5, OUTLINE);
    door(a, f.x + f.w / 2, bottom - 1, "#2a2a3a", 10, 10);
  };
}

function coaster(a: Art): void {
  const { p, f } = a;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 5, f.w, 5);
  const trackY = (x: number) => f.top + 4 + Math.round((Math.sin((x / f.w) * Math.PI * 2) + 1) * 9);
  for (let x = 0; x < f.w; x += 8) {
    p.rect(f.x + x, trackY(x) + 2, 3, bottom - trackY(x) - 12, OUTLINE);
    p.rect(f.x + x + 1, trackY(x) + 2, 1, bottom - trackY(x) - 13, "#e8e8f0");
  }
  for (let x = 0; x < f.w; x++) p.rect(f.x + x, trackY(x) - 1, 1, 4, OUTLINE);
  for (let x = 1; x < f.w - 1; x++) p.rect(f.x + x, trackY(x), 1, 2, "#d83a3a");
  p.box(f.x + 4, bottom - 12, f.w - 8, 12, "#ffd23a");
  door(a, f.x + f.w / 2, bottom - 1, "#3f8fd5", 8, 8);
}

function rocket(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 4, f.w, 4);
  p.box(cx - 5, f.top + 10, 10, bottom - f.top - 14, "#f4f4f4");
  p.gable(cx - 5, f.top, 10, 11, "#d83a3a", "#d83a3a");
  p.box(cx - 11, bottom - 16, 6, 12, "#d83a3a");
  p.box(cx + 5, bottom - 16, 6, 12, "#d83a3a");
  pane(a, cx - 2, f.top + 16, 4, 4);
}

function statue(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 4, f.w, 4);
  p.box(cx - 9, bottom - 12, 18, 12, "#a8a090");
  p.box(cx - 4, f.top + 14, 8, bottom - 12 - f.top - 14, "#5fb8a0");
  p.box(cx - 3, f.top + 8, 6, 7, "#5fb8a0");
  p.box(cx + 3, f.top, 3, 10, "#5fb8a0");
  p.rect(cx + 3, f.top - 2, 3, 3, "#ffd23a");
}

function clocktower(a: Art): void {
  const { p, f } = a;
  const cx = f.x + f.w / 2;
  const bottom = f.y + f.h;
  p.shadow(f.x, bottom - 5, f.w, 5);
  p.box(f.x + 2, f.top + 12, f.w - 4, bottom - f.top - 12, "#c9a86a");
  p.gable(f.x, f.top, f.w, 13, "#4a5a4a", "#3a4a3a");
  clockFace(a, cx, f.top + 22);
  for (let y = f.top + 34; y < bottom - 8; y += 10) pane(a, cx - 2, y, 4, 6);
}

/** Things that lie low on the ground: a box over the footprint and what rises from it. */
function ground(colour: string, top: string, detail?: Draw): Draw {
  return (a) => {
    const { p, f } = a;
    const bottom = f.y + f.h;
    const y = Math.min(f.top, bottom - 8);
    p.shadow(f.x, bottom - 4, f.w, 4);
    p.box(f.x + 1, y, f.w - 2, bottom - y, colour);
    p.rect(f.x + 2, y + 1, f.w - 4, 2, top);
    detail?.(a);
  };
}

function post(colour: string, head: (a: Art, cx: number, top: number) => void): Draw {
  return (a) => {
    const { p, f } = a;
    const cx = f.x + f.w / 2;
    const bottom = f.y + f.h;
    p.shadow(cx - 4, bottom - 3, 8, 3);
    p.rect(cx - 1, f.top + 4, 3, bottom - f.top - 4, OUTLINE);
    p.rect(cx, f.top + 4, 1, bottom - f.top - 5, colour);
    head(a, cx, f.top);
  };
}

const DRAWINGS: Readonly<Record<string, Draw>> = {
  cow: animal("#f4f4f4", "#2a2a2a", "#f4f4f4", "#2a2a2a"),
  horse: animal("#8a5a2a", undefined, "#7a4a1a", "#4a2e18", 6),
  pig: animal("#ffb0b8", undefined, "#ff9aa8", "#e07a88"),
  sheep: animal("#f8f8f0", "#e0e0d8", "#2a2a2a", "#2a2a2a"),
  chicken: animal("#ffffff", undefined, "#ff3a3a", "#ffb020"),
  dragon: animal("#3aa86a", "#ffd23a", "#2a8a5a", "#2a6a4a"),
  lighthouse,
  wizard: wizardTower,
  mushroom: mushroomHouse,
  treehouse,
  shipwreck,
  tent: circusTent,
  balloon,
  gatehouse,
  castle,
  fortress: walls("#8a8a98", "#d83a3a"),
  tower: skyscraper,
  ntower: needleTower,
  pagoda,
  wheel,
  stadium: arena("#d8dce4", "#3aa84a"),
  arena: arena("#c87a3a", "#d8a86a"),
  coaster,
  rocket,
  statue,
  clocktower,
  playground: ground("#d8b878", "#c4a468", ({ p, f }) => {
    p.box(f.x + 4, f.top + 6, 4, f.y + f.h - f.top - 8, "#d83a3a");
    p.box(f.x + 4, f.top + 6, f.w - 8, 4, "#3f8fd5");
    p.box(f.x + f.w - 10, f.top + 6, 4, f.y + f.h - f.top - 8, "#d83a3a");
    p.box(f.x + f.w / 2 - 3, f.top + 14, 6, 4, "#ffd23a");
  }),
  haystack: ground("#e8c050", "#f8e080"),
  crops: ground("#8a5a2a", "#5aa457", ({ p, f }) => {
    for (let x = f.x + 3; x < f.x + f.w - 2; x += 4) p.rect(x, f.y + 4, 2, f.h - 6, "#7fca6c");
  }),
  mesa: ground("#c0703a", "#e0905a"),
  mountain: ground("#7a7a88", "#6a6a78", (a) => {
    const { p, f } = a;
    p.gable(f.x, f.top - 8, f.w, f.y + f.h - f.top + 4, "#7a7a88", "#6a6a78");
    p.gable(f.x + f.w / 2 - 8, f.top - 8, 16, 8, "#eef3f8", "#eef3f8");
    door(a, f.x + f.w / 2, f.y + f.h - 1, "#4a2e18");
  }),
  hillsign: ground("#5aa457", "#468a48", ({ p, f }) => {
    for (let x = f.x + 2; x < f.x + f.w - 4; x += 8) p.box(x, f.top, 6, 9, "#ffffff");
  }),
  treasure: ground("#8a5a2a", "#ffd23a"),
  harubang: post("#7a7a80", ({ p }, cx, top) => p.box(cx - 4, top, 8, 10, "#8a8a90")),
  signpost: post("#8a5a2a", ({ p }, cx, top) => {
    p.box(cx - 7, top + 2, 9, 5, "#c08a50");
    p.box(cx, top + 8, 9, 5, "#c08a50");
  }),
  lamp: post("#2a2c3a", ({ p }, cx, top) => {
    p.box(cx - 3, top, 7, 7, "#ffe08a");
    p.rect(cx - 1, top + 2, 3, 3, "#fff6dc");
  }),
  pylon: post("#6a6a78", ({ p }, cx, top) => p.box(cx - 5, top, 11, 6, "#8a8a98")),
  busstop: post("#3a3e4a", ({ p }, cx, top) => p.box(cx - 6, top, 13, 6, "#3fc8d5")),
  phonebox: ({ p, f }) => {
    p.shadow(f.x + 2, f.y + f.h - 3, f.w - 4, 3);
    p.box(f.x + 3, f.top, f.w - 6, f.y + f.h - f.top, "#d83a3a");
    p.rect(f.x + 5, f.top + 4, f.w - 10, 6, "#bfe2ff");
  },
  postbox: ({ p, f }) => {
    p.shadow(f.x + 4, f.y + f.h - 3, f.w - 8, 3);
    p.box(f.x + 4, f.top, f.w - 8, f.y + f.h - f.top, "#d83a3a");
    p.rect(f.x + 6, f.top + 3, f.w - 12, 1, OUTLINE);
  },
  bench: ({ p, f }) => {
    p.box(f.x + 1, f.y + 4, f.w - 2, 4, "#8a5a2a");
    p.box(f.x + 1, f.y + 8, f.w - 2, 3, "#a06a3a");
    p.rect(f.x + 3, f.y + 11, 2, 4, OUTLINE);
    p.rect(f.x + f.w - 5, f.y + 11, 2, 4, OUTLINE);
  },
  umbrella: ({ p, f }) => {
    const cx = f.x + f.w / 2;
    p.rect(cx, f.top + 4, 1, f.y + f.h - f.top - 4, OUTLINE);
    p.gable(f.x, f.top, f.w, 6, "#ff5a5a", "#ffffff");
  },
  lifeguard: ({ p, f }) => {
    p.rect(f.x + 2, f.top + 6, 2, f.y + f.h - f.top - 6, OUTLINE);
    p.rect(f.x + f.w - 4, f.top + 6, 2, f.y + f.h - f.top - 6, OUTLINE);
    p.box(f.x + 1, f.top, f.w - 2, 8, "#d83a3a");
  },
  cauldron: ({ p, f }) => {
    p.box(f.x + 2, f.top + 4, f.w - 4, f.y + f.h - f.top - 5, "#2a2a3a");
    p.rect(f.x + 4, f.top + 5, f.w - 8, 2, "#5aff8a");
  },
  toadstool: ({ p, f }) => {
    p.box(f.x + 6, f.y + 6, 4, 9, "#f4ead8");
    p.box(f.x + 2, f.y + 1, 12, 6, "#d83a3a");
    p.px(f.x + 5, f.y + 3, "#ffffff");
  },
  scarecrow: post("#8a5a2a", ({ p }, cx, top) => {
    p.box(cx - 7, top + 8, 15, 3, "#5a7a3a");
    p.box(cx - 3, top, 7, 8, "#e8c050");
  }),
  taxi: ({ p, f }) => {
    p.shadow(f.x, f.y + f.h - 4, f.w, 4);
    p.box(f.x + 2, f.top + 4, f.w - 4, f.y + f.h - f.top - 8, "#ffd23a");
    p.rect(f.x + 6, f.top + 6, f.w - 12, 3, "#bfe2ff");
    p.box(f.x + 5, f.y + f.h - 6, 5, 5, "#2a2a2a");
    p.box(f.x + f.w - 10, f.y + f.h - 6, 5, 5, "#2a2a2a");
  },
  hotdog: ({ p, f }) => {
    p.shadow(f.x, f.y + f.h - 4, f.w, 4);
    p.box(f.x + 2, f.y + 2, f.w - 4, f.h - 8, "#e8e8f0");
    p.gable(f.x, f.top, f.w, 8, "#d83a3a", "#ffd23a");
    p.box(f.x + 6, f.y + f.h - 7, 5, 5, "#2a2a2a");
    p.rect(f.x + 6, f.y + 5, f.w - 12, 3, "#c0703a");
  },
};

/** The kinds that move on the map and are drawn with the moving things, not in the layers. */
export const MOVING_KINDS: ReadonlySet<string> = new Set(["boat", "plane"]);

/** Draws one building into a painter, with its window panes added to `windows`. */
export function drawBuilding(p: Painter, b: Building, windows: WindowRect[]): void {
  const f = frameOf(b);
  const art: Art = { p, f, windows };
  const special = DRAWINGS[b.kind];
  if (special !== undefined) {
    special(art);
    return;
  }
  shop(art, SHOPS[b.kind] ?? { wall: "#e8d7b8", roof: "#8a6a4a" });
}

/** Every kind the drawings know by name. */
export const DRAWN_KINDS: readonly string[] = [...Object.keys(DRAWINGS), ...Object.keys(SHOPS)];
