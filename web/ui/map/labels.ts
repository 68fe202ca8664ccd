/** Where the map's words go: world titles, place labels and names, none over another. */
import { TILE_PX } from "./geometry";
import type { PlaceState } from "./scenery/palette";
import type { Place, Point, Region } from "./types";

/** At this zoom and below the map is an overview: world titles and only short labels. */
export const OVERVIEW_ZOOM = 0.4;
/** The longest label the overview still shows, in characters. */
export const OVERVIEW_LABEL_CHARS = 7;
export const TITLE_COLOUR = "#ffe08a";
export const NAME_COLOUR = "#ffe08a";
export const LABEL_COLOUR = "#ffffff";
export const LOCKED_LABEL_COLOUR = "#c9cbe0";

/** The labels' size on screen, in pixels: it grows with the zoom above 1 and shrinks below. */
export function labelSize(zoom: number): number {
  return zoom >= 1 ? Math.max(13, 7 * zoom) : 13 - (1 - zoom) * 6;
}

/** The size of the world titles, shown below zoom 1 only. */
export function titleSize(zoom: number): number | undefined {
  if (zoom >= 1) return undefined;
  return zoom <= OVERVIEW_ZOOM ? 20 : 16;
}

/** Characters as the learner counts them (a star or an accented letter is one). */
export function labelLength(text: string): number {
  return [...text.normalize("NFC")].length;
}

/** Whether a place's label shows at a zoom: every one, except long ones in the overview. */
export function placeLabelShows(text: string, zoom: number): boolean {
  return zoom > OVERVIEW_ZOOM || labelLength(text) <= OVERVIEW_LABEL_CHARS;
}

const STATE_ORDER: readonly PlaceState[] = ["current", "open", "clear", "locked"];

/**
 * The pixel font's reach above and below its baseline, per pixel of its size (its font box: the
 * accents above capitals, the descenders below). A label's baseline lies one size below its top.
 */
const LABEL_ASCENT = 0.9;
const LABEL_DESCENT = 0.3;
/** Room kept between two labels on one line, per pixel of their size: about a space. */
const LABEL_GAP = 0.4;

/**
 * The screen area a label's letters can cover, its one-pixel shadow included, for the label whose
 * box has its top-left at (x, y): not the box, whose height is the size, since descenders and the
 * shadow reach below it.
 */
function labelArea(x: number, y: number, width: number, size: number): Box {
  return {
    x,
    y: y + size * (1 - LABEL_ASCENT),
    w: width + 1,
    h: size * (LABEL_ASCENT + LABEL_DESCENT) + 1,
  };
}

export interface Box {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

/** One label to draw: its text, its box's top-left on screen, its size and colour. */
export interface PlacedLabel {
  readonly text: string;
  readonly x: number;
  readonly y: number;
  readonly size: number;
  readonly colour: string;
  /** Lies on the ground (a pad's label): drawn under the characters, the others over everything. */
  readonly ground: boolean;
}

export interface LabelScene {
  readonly zoom: number;
  /** The map pixel at the screen's top-left. */
  readonly camera: Point;
  readonly regions: readonly Region[];
  readonly places: readonly Place[];
  readonly info: (id: string) => { state: PlaceState; label: string } | undefined;
  /** Characters with their names and the tile they stand on. */
  readonly names: readonly { name: string; x: number; y: number }[];
  /** Standing rides, by the point between their wheels (map pixels): no label covers one. */
  readonly rides: readonly Point[];
  /** The width of a text at a size, in screen pixels. */
  readonly measure: (text: string, size: number) => number;
  /** The screen's size: labels wholly outside it are neither measured nor placed. */
  readonly screen?: { readonly w: number; readonly h: number };
}

function overlaps(a: Box, b: Box): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

/**
 * Lays out the labels of one frame: world titles first, then the places in the order current,
 * open, clear, locked (so that the most important win a crowded spot), then the characters'
 * names; a label whose drawing (descenders and shadow too, with a space's room beside it) would
 * touch one already placed, or a standing ride, is left out.
 */
export function layoutLabels(scene: LabelScene): PlacedLabel[] {
  const z = scene.zoom;
  const size = labelSize(z);
  const sx = (x: number) => (x - scene.camera.x) * z;
  const sy = (y: number) => (y - scene.camera.y) * z;
  const taken: Box[] = scene.rides.map((r) => ({
    x: sx(r.x) - 10 * z,
    y: sy(r.y) - 12 * z,
    w: 20 * z,
    h: 12 * z,
  }));
  const out: PlacedLabel[] = [];
  const put = (
    text: string,
    centreX: number,
    top: number,
    colour: string,
    px: number,
    ground: boolean,
  ): boolean => {
    const view = scene.screen;
    if (view !== undefined && (top >= view.h || top + px <= 0)) return false;
    const w = scene.measure(text, px);
    const x = centreX - w / 2;
    if (view !== undefined && (x >= view.w || x + w <= 0)) return false;
    const area = labelArea(x, top, w, px);
    const gap = px * LABEL_GAP;
    // A pixel above and below for the rounding to whole screen pixels when drawn.
    const room = { x: area.x - gap, y: area.y - 1, w: area.w + 2 * gap, h: area.h + 2 };
    if (taken.some((t) => overlaps(t, room))) return false;
    taken.push(area);
    out.push({ text, x, y: top, size: px, colour, ground });
    return true;
  };

  const title = titleSize(z);
  if (title !== undefined) {
    for (const r of scene.regions) {
      const text = scene.info(r.id)?.label ?? r.id;
      put(text, sx((r.x + r.w / 2) * TILE_PX), sy(r.y * TILE_PX), TITLE_COLOUR, title, false);
    }
  }

  const rank = (p: Place) => STATE_ORDER.indexOf(scene.info(p.id)?.state ?? "open");
  for (const p of [...scene.places].sort((a, b) => rank(a) - rank(b))) {
    const info = scene.info(p.id);
    const text = info?.label ?? p.label;
    if (text === "" || !placeLabelShows(text, z)) continue;
    const colour = info?.state === "locked" ? LOCKED_LABEL_COLOUR : LABEL_COLOUR;
    if (p.kind === "pad") {
      // Under the pad (its marker ends 20 px below the place's row), else above its stars.
      const x = sx(p.x * TILE_PX + 8);
      if (!put(text, x, sy(p.y * TILE_PX + 21), colour, size, true))
        put(text, x, sy(p.y * TILE_PX - 21) - size, colour, size, true);
    } else put(text, sx(p.x * TILE_PX), sy(p.y * TILE_PX + 4), colour, size, false);
  }

  if (z > OVERVIEW_ZOOM) {
    for (const n of scene.names) {
      put(
        n.name,
        sx(Math.floor(n.x) * TILE_PX + 8),
        sy(Math.floor(n.y) * TILE_PX - 12) - size,
        NAME_COLOUR,
        size,
        false,
      );
    }
  }
  return out;
}
