/** The touch controls' arithmetic: the stick, the pinch and the action button's tap or hold. */
import { clampZoom } from "./motion";
import type { Point } from "./types";

/** Below this share of the stick's radius an axis does not count, so a thumb at rest does not drift. */
export const STICK_DEAD = 0.34;
/** How far the knob follows the thumb, in CSS pixels. */
export const KNOB_REACH_PX = 34;
/** A press of the action button held this long runs instead of jumping. */
export const HOLD_TO_RUN_MS = 200;

export interface StickReading {
  /** The direction given to the movement: each axis in -1..1, 0 within the dead share. */
  readonly dir: Point;
  /** Where the knob is drawn, from the stick's centre. */
  readonly knob: Point;
}

/** The stick's direction for a pointer at `offset` from its centre, on a stick of `radius`. */
export function stickReading(offset: Point, radius: number): StickReading {
  const length = Math.hypot(offset.x, offset.y);
  if (length === 0 || !(radius > 0)) return { dir: { x: 0, y: 0 }, knob: { x: 0, y: 0 } };
  const scale = Math.min(1, radius / length) / radius;
  const v = { x: offset.x * scale, y: offset.y * scale };
  const knobScale = Math.min(1, KNOB_REACH_PX / length);
  return {
    dir: {
      x: Math.abs(v.x) > STICK_DEAD ? v.x : 0,
      y: Math.abs(v.y) > STICK_DEAD ? v.y : 0,
    },
    knob: { x: offset.x * knobScale, y: offset.y * knobScale },
  };
}

/** The zoom of a pinch: the zoom at its start times the ratio of the fingers' distances. */
export function pinchZoom(startZoom: number, startDistance: number, distance: number): number {
  if (!(startDistance > 0) || !(distance > 0)) return clampZoom(startZoom);
  return clampZoom((startZoom * distance) / startDistance);
}

/**
 * The pointers pressed on the map: one drags or clicks, two pinch. Feed it every pointer event;
 * while two are down it gives the zoom and the midpoint the zoom keeps fixed.
 */
export class Pinch {
  private readonly points = new Map<number, Point>();
  private start: { zoom: number; distance: number } | undefined;
  private pinched = false;

  /** A pointer went down; true when it starts a pinch (the single press must be let go). */
  down(id: number, at: Point, zoom: number): boolean {
    this.points.set(id, at);
    if (this.points.size !== 2) return false;
    this.start = { zoom, distance: this.distance() };
    this.pinched = true;
    return true;
  }

  /** A pointer moved; the pinch's zoom and anchor while two are down. */
  move(id: number, at: Point): { zoom: number; anchor: Point } | undefined {
    if (!this.points.has(id)) return undefined;
    this.points.set(id, at);
    if (this.start === undefined || this.points.size !== 2) return undefined;
    return {
      zoom: pinchZoom(this.start.zoom, this.start.distance, this.distance()),
      anchor: this.midpoint(),
    };
  }

  /** A pointer went up or was cancelled. */
  up(id: number): void {
    this.points.delete(id);
    if (this.points.size < 2) this.start = undefined;
    if (this.points.size === 0) this.pinched = false;
  }

  /** True while a pinch runs, and while a finger of one that ran is still down (it neither drags nor clicks). */
  get active(): boolean {
    return this.pinched;
  }

  private pair(): [Point, Point] {
    return [...this.points.values()] as [Point, Point];
  }

  private distance(): number {
    const [a, b] = this.pair();
    return Math.hypot(a.x - b.x, a.y - b.y);
  }

  private midpoint(): Point {
    const [a, b] = this.pair();
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
  }
}

/**
 * The action button: a tap jumps; a press held for 200 ms runs until it is let go. The caller
 * asks `tick` from a timer (or each frame) so that running starts while the finger is still down.
 */
export class ActionPress {
  private since: number | undefined;
  private runs = false;

  press(nowMs: number): void {
    this.since = nowMs;
    this.runs = false;
  }

  /** True once, when the hold has become a run. */
  tick(nowMs: number): boolean {
    if (this.since === undefined || this.runs || nowMs - this.since < HOLD_TO_RUN_MS) return false;
    this.runs = true;
    return true;
  }

  /** The press ended: "jump" for a tap, "stop" for the end of a run. */
  release(nowMs: number): "jump" | "stop" | undefined {
    if (this.since === undefined) return undefined;
    this.tick(nowMs);
    const was = this.runs;
    this.since = undefined;
    this.runs = false;
    return was ? "stop" : "jump";
  }

  get running(): boolean {
    return this.runs;
  }
}
