import { describe, expect, it } from "vitest";
import { buildFromLayout } from "./generate";
import {
  anchoredCamera,
  boxFits,
  centredCamera,
  clampCamera,
  directionOf,
  easeZoom,
  followingCamera,
  followPath,
  goalOf,
  jumpLift,
  move,
  PLAYER_BOX,
  RestTimer,
  RIDE_BOX,
  stepZoom,
  wheelFactor,
  withinReach,
  zoomText,
} from "./motion";
import type { Mover } from "./motion";
import { findPath } from "./geometry";
import type { Layout } from "./types";

/** A grass field with a road across it and a wall of trees-free blocked tiles at column 20. */
const field: Layout = {
  size: { w: 40, h: 20 },
  islands: [{ cx: 20, cy: 10, rx: 60, ry: 40 }],
  roads: [
    [
      [2, 10],
      [36, 10],
    ],
  ],
  stubs: [],
  buildings: [{ kind: "house", x: 20, y: 2, w: 1, h: 7 }],
  places: [
    { id: "pad", kind: "pad", x: 10, y: 11, label: "Pad" },
    { id: "door", kind: "door", x: 14.5, y: 9.5, label: "Door" },
  ],
  npcs: [{ id: "npc-a", x: 12, y: 13, look: { hair: "#000", shirt: "#fff", skin: "#ccc" } }],
  start: { x: 5, y: 10 },
};
const map = buildFromLayout("t", field);
const at = (x: number, y: number): Mover => ({ x, y, dir: "down", moving: false, walked: 0 });

describe("movement", () => {
  it("moves as fast on a diagonal as on a straight line", () => {
    const straight = move(map, at(100, 120), 1, 0, 88, 0.1);
    const diagonal = move(map, at(100, 120), 1, 1, 88, 0.1);
    expect(straight.walked).toBeCloseTo(8.8);
    expect(diagonal.walked).toBeCloseTo(8.8);
    expect(diagonal.x - 100).toBeCloseTo(8.8 / Math.SQRT2);
  });

  it("slides along a wall on the free axis", () => {
    // The house blocks column 20 from row 2 to 8; pushing right and down next to it moves down only.
    const m = move(map, at(20 * 16 - 5, 5 * 16), 1, 1, 88, 0.1);
    expect(m.x).toBe(20 * 16 - 5);
    expect(m.y).toBeGreaterThan(5 * 16);
    expect(m.moving).toBe(true);
  });

  it.each([
    [1, 0, "right", false],
    [-1, 0, "left", false],
    [0, 1, "down", false],
    [1, 1, "down", false],
    [-1, -1, "up", false],
    [1, 1, "right", true],
    [0, 0, "left", false],
  ] as const)("input %i,%i faces %s (ties horizontal: %s)", (ix, iy, dir, tie) => {
    expect(directionOf(ix, iy, "left", tie)).toBe(dir);
  });

  it("keeps cars and the bus on roads, bicycles anywhere walkable", () => {
    const onRoad = 10 * 16 + 14;
    expect(boxFits(map, 8 * 16, onRoad, RIDE_BOX, "road")).toBe(true);
    expect(boxFits(map, 8 * 16, 14 * 16, RIDE_BOX, "road")).toBe(false);
    expect(boxFits(map, 8 * 16, 14 * 16, RIDE_BOX, "foot")).toBe(true);
    const car = move(map, at(8 * 16, onRoad), 0, 1, 230, 0.2, RIDE_BOX, "road", true);
    expect(car.y).toBe(onRoad + 0);
    const bike = move(map, at(8 * 16, onRoad), 0, 1, 160, 0.2, RIDE_BOX, "foot", true);
    expect(bike.y).toBeGreaterThan(onRoad);
  });

  it("leaves the player box off water and blocked tiles", () => {
    expect(boxFits(map, 5 * 16, 10 * 16, PLAYER_BOX, "foot")).toBe(true);
    expect(boxFits(map, 20 * 16 + 8, 6 * 16, PLAYER_BOX, "foot")).toBe(false);
  });
});

describe("paths", () => {
  it("follows a searched path tile by tile to its end and drops it when blocked", () => {
    const path = findPath(map, { x: 5, y: 10 }, { x: 8, y: 12 });
    expect(path).toBeDefined();
    let mover = at(goalOf({ x: 5, y: 10 }).x, goalOf({ x: 5, y: 10 }).y);
    let rest = (path ?? []).slice(1);
    for (let i = 0; i < 200 && rest.length > 0; i++)
      ({ mover, path: rest } = followPath(map, mover, rest, 88, 1 / 60));
    expect(rest).toEqual([]);
    expect({ x: mover.x, y: mover.y }).toEqual(goalOf({ x: 8, y: 12 }));
    const blocked = followPath(map, at(20 * 16 - 5, 5 * 16 + 10), [{ x: 20, y: 5 }], 88, 1 / 60);
    expect(blocked.path).toEqual([]);
  });
});

describe("zoom and camera", () => {
  it.each([
    [1, 1, 1.5],
    [1, -1, 0.75],
    [6, 1, 6],
    [0.25, -1, 0.25],
    [1.2, 1, 1.5],
    [1.005, -1, 0.75],
  ] as const)("from %f a step of %i gives %f", (from, dir, to) => {
    expect(stepZoom(from, dir)).toBe(to);
  });

  it("zooms by the wheel's delta, clamped, and shows half the scale", () => {
    expect(wheelFactor(10)).toBeCloseTo(Math.exp(-0.12));
    expect(wheelFactor(500)).toBeCloseTo(Math.exp(-0.3));
    expect(zoomText(2)).toBe("100%");
    expect(zoomText(0.35)).toBe("18%");
  });

  it("eases the zoom and snaps when close", () => {
    expect(easeZoom(1, 2, 1 / 60)).toBeCloseTo(1.2);
    expect(easeZoom(1.999, 2, 1 / 60)).toBe(2);
  });

  it("clamps to the map and centres a map smaller than the view", () => {
    const view = { w: 400, h: 300 };
    expect(clampCamera({ x: -50, y: 2000 }, view, 1000, 800)).toEqual({ x: 0, y: 500 });
    expect(clampCamera({ x: 10, y: 10 }, view, 200, 800)).toEqual({ x: -100, y: 10 });
    expect(centredCamera({ x: 500, y: 400 }, view, 1000, 800)).toEqual({ x: 300, y: 250 });
  });

  it("follows only past the dead zone of the middle 40%", () => {
    const view = { w: 1000, h: 1000 };
    const cam = { x: 1000, y: 1000 };
    expect(followingCamera(cam, { x: 1500, y: 1600 }, view, 5000, 5000)).toEqual(cam);
    expect(followingCamera(cam, { x: 1800, y: 1100 }, view, 5000, 5000)).toEqual({
      x: 1100,
      y: 800,
    });
  });

  it("keeps the map point under an anchor still while zooming", () => {
    const cam = { x: 100, y: 50 };
    const anchor = { x: 320, y: 200 };
    const next = anchoredCamera(cam, 1, 2, anchor);
    expect(cam.x + anchor.x / 1).toBeCloseTo(next.x + anchor.x / 2);
    expect(cam.y + anchor.y / 1).toBeCloseTo(next.y + anchor.y / 2);
  });
});

describe("reach, jump and rest", () => {
  it("finds the nearest place or character within 1.8 tiles, the character winning ties", () => {
    expect(withinReach(map.places, map.npcs, 10 * 16 + 4, 11 * 16 + 2)).toBe("pad");
    expect(withinReach(map.places, map.npcs, 14 * 16 + 8, 9.5 * 16 + 2)).toBe("door");
    expect(withinReach(map.places, map.npcs, 30 * 16, 3 * 16)).toBeUndefined();
    // Equally near the pad's point (10, 11) and the character's tile centre (12.5, 13.5)? Nearer the character.
    expect(withinReach(map.places, map.npcs, 12.5 * 16, 12.9 * 16 + 2)).toBe("npc-a");
    // A place and a character's tile centre both a quarter tile away on each axis: the character.
    const tie = { id: "npc-t", x: 10, y: 11, look: { hair: "#000", shirt: "#fff", skin: "#ccc" } };
    const pad = { id: "p", kind: "pad", x: 10, y: 11, label: "" } as const;
    expect(withinReach([pad], [tie], 10.25 * 16, 11.25 * 16 + 2)).toBe("npc-t");
    expect(withinReach([pad], [tie], 10.2 * 16, 11.2 * 16 + 2)).toBe("p");
  });

  it("lifts a jump along a sine for 0.36 s", () => {
    expect(jumpLift(0)).toBe(0);
    expect(jumpLift(0.18)).toBeCloseTo(10);
    expect(jumpLift(0.36)).toBe(0);
  });

  it("rests 500 ms after the last movement and wakes on the next", () => {
    const t = new RestTimer();
    expect(t.update(0, true)).toBeUndefined();
    expect(t.update(400, false)).toBeUndefined();
    expect(t.update(500, false)).toBe(true);
    expect(t.update(900, false)).toBeUndefined();
    expect(t.update(950, true)).toBe(false);
  });
});
