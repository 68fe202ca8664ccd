import { hash2d, SEEDS } from "../hash";
import type { WindowRect } from "./buildings";
import { LAMP, NIGHT } from "./palette";
import type { Ctx } from "./painter";
import type { Season } from "./season";

/** A light that cuts a pool out of the night, in map pixels. */
export interface Light {
  readonly x: number;
  readonly y: number;
  readonly r: number;
}

export const LIGHT_RADIUS = { lamp: 28, place: 16, player: 30 } as const;
/** Below this zoom the night still darkens the map, but pools and glows are not drawn. */
export const LIGHTS_MIN_ZOOM = 0.75;
const LIT_WINDOWS = 0.72;

/** A lamp's light, centred a little above the middle of its tile. */
export function lampLight(tile: { x: number; y: number }): Light {
  return { x: tile.x * 16 + 8, y: tile.y * 16 + 12, r: LIGHT_RADIUS.lamp };
}

/** Whether a window is lit tonight: the same windows every night. */
export function isLit(w: WindowRect): boolean {
  return hash2d(Math.floor(w.x / 4), Math.floor(w.y / 4), SEEDS.litWindow) < LIT_WINDOWS;
}

/** Maps map pixels to the screen. */
export interface View {
  /** The map pixel at the screen's top-left corner. */
  readonly x: number;
  readonly y: number;
  /** Screen pixels per map pixel. */
  readonly zoom: number;
  /** The screen's size in pixels. */
  readonly w: number;
  readonly h: number;
}

export interface NightScene {
  readonly level: number;
  readonly season: Season;
  readonly view: View;
  readonly lights: readonly Light[];
  readonly lamps: readonly WindowRect[];
  readonly windows: readonly WindowRect[];
  /** Draws what must show through the dark (the player, the highlighted thing) onto the mask. */
  readonly cutouts?: (mask: Ctx) => void;
  /** The mask already holds this scene's dark (nothing in it moved since): it is only laid over. */
  readonly maskKept?: boolean;
}

function inView(v: View, x: number, y: number, margin: number): boolean {
  return (
    x >= v.x - margin &&
    y >= v.y - margin &&
    x <= v.x + v.w / v.zoom + margin &&
    y <= v.y + v.h / v.zoom + margin
  );
}

/** The two-ring soft shape of a light pool or a glow, at screen coordinates. */
function rings(g: Ctx, x: number, y: number, r: number, alpha: number): void {
  ring(g, x, y, r, alpha * 0.38);
  ring(g, x, y, r * 0.6, alpha * 0.72);
  g.globalAlpha = 1;
}

function ring(g: Ctx, x: number, y: number, radius: number, alpha: number): void {
  g.globalAlpha = alpha;
  g.beginPath();
  g.ellipse(x, y, radius, radius * 0.62, 0, 0, Math.PI * 2);
  g.fill();
}

/** The night's colour over the mask, with the lights, windows and lamps cut out of it. */
function drawMask(mask: Ctx, scene: NightScene, k: number, lit: (w: WindowRect) => boolean): void {
  const look = scene.season === "snow" ? NIGHT.snow : NIGHT.plain;
  const v = scene.view;
  const sx = (x: number) => (x - v.x) * v.zoom;
  const sy = (y: number) => (y - v.y) * v.zoom;
  const lightsOn = v.zoom >= LIGHTS_MIN_ZOOM;
  mask.save();
  mask.setTransform(k, 0, 0, k, 0, 0);
  mask.globalCompositeOperation = "source-over";
  mask.globalAlpha = 1;
  mask.clearRect(0, 0, v.w, v.h);
  mask.fillStyle = look.colour;
  mask.fillRect(0, 0, v.w, v.h);
  mask.globalCompositeOperation = "destination-out";
  mask.fillStyle = "#000000";
  if (lightsOn) {
    for (const l of scene.lights) {
      if (inView(v, l.x, l.y, l.r)) rings(mask, sx(l.x), sy(l.y), l.r * v.zoom, 1);
    }
  }
  scene.cutouts?.(mask);
  mask.globalAlpha = 1;
  for (const w of scene.windows)
    if (lit(w)) mask.fillRect(sx(w.x), sy(w.y), w.w * v.zoom, w.h * v.zoom);
  for (const l of scene.lamps)
    if (inView(v, l.x, l.y, 8)) mask.fillRect(sx(l.x), sy(l.y), l.w * v.zoom, l.h * v.zoom);
  mask.restore();
}

/**
 * The night over the map: a mask in the night's colour with light cut out of it, laid over the
 * screen, then the warm glows of lamps and windows. `mask` is a scratch context of the screen's
 * size or a fraction of it (half the size costs a quarter and still reads soft).
 */
export function drawNight(screen: Ctx, mask: Ctx, scene: NightScene): void {
  if (scene.level <= 0.02) return;
  const look = scene.season === "snow" ? NIGHT.snow : NIGHT.plain;
  const v = scene.view;
  const sx = (x: number) => (x - v.x) * v.zoom;
  const sy = (y: number) => (y - v.y) * v.zoom;
  const lightsOn = v.zoom >= LIGHTS_MIN_ZOOM;
  const maskCanvas = mask.canvas as unknown as { width: number; height: number };
  const k = maskCanvas.width / v.w;
  const lit = (w: WindowRect) => inView(v, w.x, w.y, 8) && isLit(w);
  if (scene.maskKept !== true) drawMask(mask, scene, k, lit);

  screen.save();
  screen.globalAlpha = scene.level * look.depth;
  screen.drawImage(
    mask.canvas as CanvasImageSource,
    0,
    0,
    maskCanvas.width,
    maskCanvas.height,
    0,
    0,
    v.w,
    v.h,
  );
  screen.globalAlpha = 1;
  if (lightsOn) {
    screen.fillStyle = LAMP.glow;
    for (const l of scene.lights) {
      if (l.r === LIGHT_RADIUS.lamp && inView(v, l.x, l.y, l.r)) {
        rings(screen, sx(l.x), sy(l.y), LIGHT_RADIUS.lamp * v.zoom, scene.level * look.glow);
      }
    }
    screen.globalAlpha = scene.level * 0.5;
    screen.fillStyle = "#ffc24a";
    for (const w of scene.windows)
      if (lit(w)) screen.fillRect(sx(w.x), sy(w.y), w.w * v.zoom, w.h * v.zoom);
  }
  screen.restore();
}
