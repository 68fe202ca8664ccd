import { PETALS, LEAF_COLOURS } from "./palette";
import type { Ctx } from "./painter";
import type { MakeSurface } from "./layers";
import type { Season } from "./season";

/** A fixed pseudo-random number per particle and purpose, so particles need no state. */
function r(i: number, k: number): number {
  const v = Math.sin(i * 12.9898 + k * 78.233) * 43758.5453;
  return v - Math.floor(v);
}

function wrap(v: number, size: number): number {
  return ((v % size) + size) % size;
}

export interface WeatherScene {
  readonly season: Season;
  /** 0 to 1. */
  readonly level: number;
  /** Seconds; frozen at 0 with reduced motion. */
  readonly t: number;
  /** The screen in pixels. */
  readonly w: number;
  readonly h: number;
  readonly night: number;
  /** Makes the canvases of the weather's sprites; without it every particle is a fill. */
  readonly make?: MakeSurface;
}

/** How many particles each season draws on a screen (in weather pixels, half the screen). */
export function particleCount(season: Season, level: number, w: number, h: number): number {
  const area = w * h;
  if (season === "rain") return level > 0 ? Math.round((area / 520) * level) : 0;
  if (season === "snow") return level > 0 ? Math.round((area / 900) * level) : 0;
  if (season === "autumn") return Math.max(6, Math.round(area / (5200 / (0.4 + 0.6 * level))));
  if (season === "spring") return Math.max(6, Math.round(area / (7600 / (0.4 + 0.6 * level))));
  return 0;
}

const DROP_COLOUR = "#bcd6ff";
/** A drop and its twin, which follows it this far right and down. */
const PAIR = { dx: 7, dy: 9, w: 8, h: 12 } as const;
const pairs = new WeakMap<MakeSurface, CanvasImageSource>();

/**
 * A drop and its twin in full colour on a sprite of their own, so that each pair is one copy
 * instead of two fills (the page's cost is in the calls, not the pixels). Copied at the drops'
 * opacity, its drops blend exactly as fills would and its empty pixels leave the screen as it
 * is. The canvas is large: the page copies from a small canvas far more slowly.
 */
function dropPair(make: MakeSurface): CanvasImageSource {
  let pair = pairs.get(make);
  if (pair === undefined) {
    const s = make(256, 256);
    s.ctx.fillStyle = DROP_COLOUR;
    s.ctx.fillRect(0, 0, 1, 3);
    s.ctx.fillRect(PAIR.dx, PAIR.dy, 1, 3);
    pair = s.canvas as CanvasImageSource;
    pairs.set(make, pair);
  }
  return pair;
}

/** Passing weather over the screen, drawn at a fixed scale of 2. */
export function drawWeather(g: Ctx, s: WeatherScene): void {
  const w = s.w / 2;
  const h = s.h / 2;
  const n = particleCount(s.season, s.level, w, h);
  g.save();
  g.scale(2, 2);
  if (s.season === "rain" && s.level > 0) {
    g.globalAlpha = 0.2 * s.level;
    g.fillStyle = "#1b2a4a";
    g.fillRect(0, 0, w, h);
    g.globalAlpha = 0.6;
    g.fillStyle = DROP_COLOUR;
    const pair = s.make === undefined ? undefined : dropPair(s.make);
    g.imageSmoothingEnabled = false;
    for (let i = 0; i < n; i++) {
      const speed = 240 + r(i, 2) * 120;
      const x = Math.floor(wrap(r(i, 1) * w - 46 * s.t, w));
      const y = Math.floor(wrap(r(i, 3) * h + speed * s.t, h));
      if (pair !== undefined && x + PAIR.dx < w && y + PAIR.dy < h) {
        g.drawImage(pair, 0, 0, PAIR.w, PAIR.h, x, y, PAIR.w, PAIR.h);
      } else {
        g.fillRect(x, y, 1, 3);
        g.fillRect(wrap(x + PAIR.dx, w), wrap(y + PAIR.dy, h), 1, 3);
      }
    }
  } else if (s.season === "snow" && s.level > 0) {
    g.globalAlpha = 0.1 * s.level;
    g.fillStyle = "#dfe9f5";
    g.fillRect(0, 0, w, h);
    g.globalAlpha = 1;
    g.fillStyle = "#ffffff";
    for (let i = 0; i < n; i++) {
      const speed = 14 + r(i, 2) * 20;
      const sway = Math.sin(s.t * (0.8 + r(i, 4)) + i) * 5;
      const size = r(i, 5) < 0.3 ? 2 : 1;
      g.fillRect(
        Math.floor(wrap(r(i, 1) * w + sway, w)),
        Math.floor(wrap(r(i, 3) * h + speed * s.t, h)),
        size,
        size,
      );
    }
  } else if (s.season === "autumn" || s.season === "spring") {
    const colours = s.season === "autumn" ? LEAF_COLOURS : PETALS;
    const [lo, hi] = s.season === "autumn" ? [16, 32] : [10, 20];
    for (let i = 0; i < n; i++) {
      const speed = lo + r(i, 2) * (hi - lo);
      const x = Math.floor(wrap(r(i, 1) * w + Math.sin(s.t + i) * 8, w));
      const y = Math.floor(wrap(r(i, 3) * h + speed * s.t, h));
      g.fillStyle = colours[i % colours.length] as string;
      const flip = s.season === "autumn" && Math.floor(s.t * 2.5 + r(i, 6) * 2) % 2 === 1;
      g.fillRect(x, y, flip ? 2 : 3, flip ? 3 : 2);
    }
  } else if (s.season === "summer") {
    if (s.night < 0.5) {
      g.globalAlpha = 0.08;
      g.fillStyle = "#ffcf5a";
      g.fillRect(0, 0, w, h);
      g.globalAlpha = 0.25;
      g.fillStyle = "#fff2a0";
      g.beginPath();
      g.arc(30, 30, 34, 0, Math.PI * 2);
      g.fill();
      g.globalAlpha = 1;
      g.fillStyle = "#ffd23a";
      g.beginPath();
      g.arc(30, 30, 22, 0, Math.PI * 2);
      g.fill();
      for (let k = 0; k < 8; k++) {
        const a = (k / 8) * Math.PI * 2 + s.t * 0.2;
        const len = 6 + Math.round((Math.sin(s.t * 3 + k) + 1) * 2);
        g.fillRect(
          30 + Math.cos(a) * (26 + len / 2) - 1,
          30 + Math.sin(a) * (26 + len / 2) - 1,
          2,
          2,
        );
      }
    } else {
      g.fillStyle = "#e8ecf8";
      g.beginPath();
      g.arc(30, 30, 16, 0, Math.PI * 2);
      g.fill();
      g.fillStyle = "#c8d0e0";
      g.fillRect(24, 26, 4, 4);
      g.fillRect(33, 34, 3, 3);
    }
  }
  g.restore();
}
