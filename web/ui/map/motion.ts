import { isDrivable, isWalkable, TILE_PX } from "./geometry";
import type { GameMap, Npc, Place, Point } from "./types";

export const WALK_SPEED = 88;
export const RUN_SPEED = 150;
export const JUMP_S = 0.36;
export const JUMP_HEIGHT = 10;
export const RIDE_SPEED = { car: 230, bus: 170, bike: 160, tractor: 125 } as const;
export const RUN_FACTOR = 1.5;
export const RIDE_REACH_PX = 26;
export const PLACE_REACH_TILES = 1.8;
export const ZOOM_STEPS = [0.25, 0.35, 0.5, 0.75, 1, 1.5, 2, 3, 4, 5, 6] as const;
export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 6;
export const FIND_ME_ZOOM = 2;
export const DRAG_THRESHOLD_PX = 5;
export const REST_MS = 500;
export const MAX_FRAME_S = 0.05;
export const OUTSIDE_COLOUR = "#1c4a86";
/** The share of the view on each side that the followed player may walk into before the camera moves. */
export const DEAD_ZONE_MARGIN = 0.3;

export type Dir = "down" | "up" | "left" | "right";

export interface Mover {
  readonly x: number;
  readonly y: number;
  readonly dir: Dir;
  readonly moving: boolean;
  readonly walked: number;
}

/** A collision box around a base point: left, right (exclusive), up (exclusive of the base row). */
export interface Box {
  readonly left: number;
  readonly right: number;
  readonly up: number;
}

export const PLAYER_BOX: Box = { left: 5, right: 5, up: 4 };
export const RIDE_BOX: Box = { left: 6, right: 6, up: 5 };

export type Footing = "foot" | "road";

const EPS = 1e-6;

/** Every corner of the box at (x, y) stands on a walkable tile (on roads only, for cars and the bus). */
export function boxFits(map: GameMap, x: number, y: number, box: Box, footing: Footing): boolean {
  const ok = footing === "road" ? isDrivable : isWalkable;
  const xs = [Math.floor((x - box.left) / TILE_PX), Math.floor((x + box.right - EPS) / TILE_PX)];
  const ys = [Math.floor((y - box.up) / TILE_PX), Math.floor((y - EPS) / TILE_PX)];
  return xs.every((tx) => ys.every((ty) => ok(map, tx, ty)));
}

/** The way a mover faces after an input: the larger axis, a tie going vertical (or horizontal for rides). */
export function directionOf(ix: number, iy: number, current: Dir, tieHorizontal = false): Dir {
  const ax = Math.abs(ix);
  const ay = Math.abs(iy);
  if (ax === 0 && ay === 0) return current;
  const horizontal = tieHorizontal ? ax >= ay : ax > ay;
  if (horizontal) return ix < 0 ? "left" : "right";
  return iy < 0 ? "up" : "down";
}

/**
 * One step of movement: the direction normalised so diagonals are no faster, then the
 * horizontal step and the vertical step tried one after the other, so a mover slides along walls.
 */
export function move(
  map: GameMap,
  m: Mover,
  ix: number,
  iy: number,
  speed: number,
  dt: number,
  box: Box = PLAYER_BOX,
  footing: Footing = "foot",
  tieHorizontal = false,
): Mover {
  const length = Math.hypot(ix, iy);
  if (length === 0) return { ...m, moving: false };
  const step = speed * dt;
  const dx = (ix / length) * step;
  const dy = (iy / length) * step;
  let { x, y } = m;
  if (dx !== 0 && boxFits(map, x + dx, y, box, footing)) x += dx;
  if (dy !== 0 && boxFits(map, x, y + dy, box, footing)) y += dy;
  const moved = Math.hypot(x - m.x, y - m.y);
  return {
    x,
    y,
    dir: directionOf(ix, iy, m.dir, tieHorizontal),
    moving: moved > 0,
    walked: m.walked + moved,
  };
}

/** The point a path walks to on a tile: its centre, 2 px lower. */
export function goalOf(t: Point): Point {
  return { x: t.x * TILE_PX + 8, y: t.y * TILE_PX + 10 };
}

/** The tile a figure stands on: the one under the point 2 px above its feet. */
export function tileUnder(x: number, y: number): Point {
  return { x: Math.floor(x / TILE_PX), y: Math.floor((y - 2) / TILE_PX) };
}

/**
 * Follows a path of tiles for one frame: snap to the next goal when it is within the step,
 * else move along one axis towards it; a blocked move drops the path.
 */
export function followPath(
  map: GameMap,
  m: Mover,
  path: readonly Point[],
  speed: number,
  dt: number,
): { mover: Mover; path: Point[] } {
  const next = path[0];
  if (next === undefined) return { mover: { ...m, moving: false }, path: [] };
  const goal = goalOf(next);
  const step = speed * dt;
  const dx = goal.x - m.x;
  const dy = goal.y - m.y;
  const distance = Math.hypot(dx, dy);
  if (distance <= step) {
    const dir = distance === 0 ? m.dir : directionOf(dx, dy, m.dir);
    const rest = path.slice(1);
    return {
      mover: { x: goal.x, y: goal.y, dir, moving: rest.length > 0, walked: m.walked + distance },
      path: rest,
    };
  }
  const horizontal = Math.abs(dx) > 0.5;
  const ix = horizontal ? Math.sign(dx) : 0;
  const iy = horizontal ? 0 : Math.sign(dy);
  const axisDistance = horizontal ? Math.abs(dx) : Math.abs(dy);
  const moved = move(map, m, ix, iy, Math.min(speed, axisDistance / dt), dt);
  if (!moved.moving) return { mover: moved, path: [] };
  return { mover: moved, path: [...path] };
}

/** The jump's height after `t` seconds; 0 once it is over. */
export function jumpLift(t: number): number {
  if (t <= 0 || t >= JUMP_S) return 0;
  return JUMP_HEIGHT * Math.sin((Math.PI * t) / JUMP_S);
}

export function clampZoom(z: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
}

/** The next zoom step above (+1) or below (-1) the target, ignoring steps within 0.01 of it. */
export function stepZoom(target: number, direction: 1 | -1): number {
  const steps =
    direction > 0
      ? ZOOM_STEPS.filter((s) => s > target + 0.01)
      : ZOOM_STEPS.filter((s) => s < target - 0.01);
  const next = direction > 0 ? steps[0] : steps.at(-1);
  return next ?? target;
}

/** How much one wheel event zooms by, from its vertical delta. */
export function wheelFactor(deltaY: number): number {
  const d = Math.max(-25, Math.min(25, deltaY));
  return Math.exp(-d * 0.012);
}

/** The shown zoom eases to the target each frame and snaps when it is close. */
export function easeZoom(zoom: number, target: number, dt: number): number {
  const next = zoom + (target - zoom) * Math.min(1, 12 * dt);
  return Math.abs(next - target) < 0.002 ? target : next;
}

export function easeCamera(from: Point, to: Point, dt: number): Point {
  const f = Math.min(1, 9 * dt);
  return { x: from.x + (to.x - from.x) * f, y: from.y + (to.y - from.y) * f };
}

/** The zoom shown to the learner: half the scale, as a whole percentage. */
export function zoomText(zoom: number): string {
  return `${Math.round((zoom / 2) * 100)}%`;
}

/** A view of the map, in map pixels. */
export interface ViewSize {
  readonly w: number;
  readonly h: number;
}

/** Keeps the view on the map; on an axis where the map is smaller than the view, centres the map. */
export function clampCamera(cam: Point, view: ViewSize, mapW: number, mapH: number): Point {
  const axis = (c: number, v: number, m: number) =>
    m <= v ? (m - v) / 2 : Math.min(m - v, Math.max(0, c));
  return { x: axis(cam.x, view.w, mapW), y: axis(cam.y, view.h, mapH) };
}

/** The camera with the target in the middle of the view. */
export function centredCamera(target: Point, view: ViewSize, mapW: number, mapH: number): Point {
  return clampCamera({ x: target.x - view.w / 2, y: target.y - view.h / 2 }, view, mapW, mapH);
}

/** Moves the camera only as far as needed to keep the target inside the middle 40% of the view. */
export function followingCamera(
  cam: Point,
  target: Point,
  view: ViewSize,
  mapW: number,
  mapH: number,
): Point {
  const axis = (c: number, t: number, v: number) => {
    const lo = c + v * DEAD_ZONE_MARGIN;
    const hi = c + v * (1 - DEAD_ZONE_MARGIN);
    if (t < lo) return c - (lo - t);
    if (t > hi) return c + (t - hi);
    return c;
  };
  return clampCamera(
    { x: axis(cam.x, target.x, view.w), y: axis(cam.y, target.y, view.h) },
    view,
    mapW,
    mapH,
  );
}

/** The camera that keeps the map point under a screen anchor fixed when the zoom changes. */
export function anchoredCamera(cam: Point, zoomFrom: number, zoomTo: number, anchor: Point): Point {
  const mx = cam.x + anchor.x / zoomFrom;
  const my = cam.y + anchor.y / zoomFrom;
  return { x: mx - anchor.x / zoomTo, y: my - anchor.y / zoomTo };
}

/**
 * What is within reach of a figure at (x, y) px: the nearest place within 1.8 tiles of its
 * point, or the nearest character within 1.8 tiles of its tile's centre, the character winning
 * when it is at least as near.
 */
export function withinReach(
  places: readonly Place[],
  npcs: readonly Npc[],
  x: number,
  y: number,
): string | undefined {
  const px = x / TILE_PX;
  const py = (y - 2) / TILE_PX;
  let place: Place | undefined;
  let placeDistance = Infinity;
  for (const p of places) {
    const d = Math.hypot(p.x - px, p.y - py);
    if (d <= PLACE_REACH_TILES && d < placeDistance) {
      place = p;
      placeDistance = d;
    }
  }
  let npc: Npc | undefined;
  let npcDistance = Infinity;
  for (const n of npcs) {
    const d = Math.hypot(Math.floor(n.x) + 0.5 - px, Math.floor(n.y) + 0.5 - py);
    if (d <= PLACE_REACH_TILES && d < npcDistance) {
      npc = n;
      npcDistance = d;
    }
  }
  if (npc !== undefined && npcDistance <= placeDistance) return npc.id;
  return place?.id;
}

/** A timer that says when a figure has stood still long enough to rest, and when it moves again. */
export class RestTimer {
  private until: number | undefined;
  private resting = false;

  /** Feeds one frame; gives true or false when resting starts or ends, else undefined. */
  update(nowMs: number, active: boolean): boolean | undefined {
    this.until ??= nowMs + REST_MS;
    if (active) {
      this.until = nowMs + REST_MS;
      if (this.resting) {
        this.resting = false;
        return false;
      }
      return undefined;
    }
    if (!this.resting && nowMs >= this.until) {
      this.resting = true;
      return true;
    }
    return undefined;
  }

  get isResting(): boolean {
    return this.resting;
  }
}
