import { createCanvas } from "@napi-rs/canvas";
import { afterEach, describe, expect, it, vi } from "vitest";
import { greatBridgeEnd } from "./atlas";
import { groundAt, isWalkable, TILE_PX } from "./geometry";
import { tileUnder } from "./motion";
import type { Ctx } from "./scenery/painter";
import { Tile } from "./types";
import { stickReading } from "./touch";
import { MapView, forgetPlace, placeAtLevel, resetMapMemory, sharedAtlas } from "./view";
import type { MapCallbacks, MapViewOptions } from "./view";

const surface = (w: number, h: number) => {
  const canvas = createCanvas(w, h);
  return { canvas, ctx: canvas.getContext("2d") as unknown as Ctx };
};

function callbacks() {
  return {
    near: vi.fn<MapCallbacks["near"]>(),
    rest: vi.fn<MapCallbacks["rest"]>(),
    enter: vi.fn<MapCallbacks["enter"]>(),
    pick: vi.fn<MapCallbacks["pick"]>(),
    inspect: vi.fn<MapCallbacks["inspect"]>(),
    walk: vi.fn<MapCallbacks["walk"]>(),
    arrive: vi.fn<MapCallbacks["arrive"]>(),
    rideButton: vi.fn<NonNullable<MapCallbacks["rideButton"]>>(),
  };
}

function view(extra: Partial<MapViewOptions> = {}) {
  const cb = callbacks();
  const v = new MapView({
    callbacks: cb,
    makeSurface: surface,
    world: "w0",
    season: "summer",
    look: { hair: "#000", shirt: "#fff", skin: "#ccc" },
    nightLevel: () => 0,
    reducedMotion: true,
    random: () => 0.5,
    ...extra,
  });
  v.resize(640, 400);
  return { v, cb };
}

/** Runs `seconds` of frames at 60 per second, drawing nothing. */
function run(v: MapView, seconds: number, from = 0): number {
  let t = from;
  for (let i = 0; i < Math.round(seconds * 60); i++) {
    t += 1000 / 60;
    v.step(1 / 60, t);
  }
  return t;
}

afterEach(() => resetMapMemory());

describe("MapView", () => {
  const atlas = sharedAtlas();
  const w0 = atlas.regions[0]!;

  it("applies a saved spot only when its tile is walkable", () => {
    const spot = {
      x: (w0.x + 30) * TILE_PX + 8,
      y: (w0.y + 17) * TILE_PX + 10,
      dir: "left" as const,
    };
    expect(isWalkable(atlas, w0.x + 30, w0.y + 17)).toBe(true);
    expect(view({ saved: { spot } }).v.playerPosition).toMatchObject(spot);
    resetMapMemory();
    const wet = { x: 2 * TILE_PX, y: 2 * TILE_PX, dir: "left" as const };
    expect(view({ saved: { spot: wet } }).v.playerPosition).toMatchObject({
      x: w0.start.x * TILE_PX,
      y: w0.start.y * TILE_PX,
    });
  });

  it("takes over a spot from another device on show without saving it back", () => {
    const save = vi.fn();
    const { v } = view({ save });
    v.save(true);
    save.mockClear();
    const spot = {
      x: (w0.x + 30) * TILE_PX + 8,
      y: (w0.y + 17) * TILE_PX + 10,
      dir: "up" as const,
    };
    v.takeOver({ spot });
    expect(v.playerPosition).toMatchObject(spot);
    v.save(false);
    expect(save).not.toHaveBeenCalled();
    // The page remembers it: the next showing starts there too.
    expect(view().v.playerPosition).toMatchObject(spot);
  });

  it("restores the stored place on the next showing once the remembered one is forgotten", () => {
    const { v } = view();
    const here = {
      x: (w0.x + 30) * TILE_PX + 8,
      y: (w0.y + 17) * TILE_PX + 10,
      dir: "left" as const,
    };
    v.takeOver({ spot: here });
    const there = { ...here, y: here.y + TILE_PX };
    expect(isWalkable(atlas, w0.x + 30, w0.y + 18)).toBe(true);
    // Without forgetting, the remembered place wins over the stored one.
    expect(view({ saved: { spot: there } }).v.playerPosition).toMatchObject(here);
    forgetPlace();
    expect(view({ saved: { spot: there } }).v.playerPosition).toMatchObject(there);
  });

  it("ignores a saved ride state with the wrong number of rides, and puts the player on a driven one", () => {
    const { v: first } = view();
    const count = (first as unknown as { rides: unknown[] }).rides.length;
    resetMapMemory();
    const bad = { cars: [{ x: 0, y: 0, dir: "right" as const }], driving: 0 };
    expect(view({ saved: { rides: bad } }).v.isDriving).toBe(false);
    resetMapMemory();
    const rides = (first as unknown as { rides: { x: number; y: number; dir: "right" }[] }).rides;
    expect(rides).toHaveLength(count);
    const good = { cars: rides.map((r) => ({ x: r.x, y: r.y, dir: r.dir })), driving: 0 };
    const { v } = view({ saved: { rides: good } });
    expect(v.isDriving).toBe(true);
    expect(v.playerPosition).toMatchObject({ x: rides[0]!.x, y: rides[0]!.y });
  });

  it("puts the player at a level's place, on foot, for the next showing", () => {
    placeAtLevel("w0-family");
    const { v, cb } = view();
    const pad = atlas.places.find((p) => p.id === "w0-family")!;
    const at = v.playerPosition;
    expect(Math.floor(at.x / TILE_PX)).toBe(Math.floor(pad.x));
    expect(Math.floor((at.y - 2) / TILE_PX)).toBe(Math.floor(pad.y));
    run(v, 0.1);
    expect(cb.near).toHaveBeenLastCalledWith("w0-family");
    v.keyDown("Enter", false);
    expect(cb.enter).toHaveBeenCalledWith("w0-family");
  });

  it("walks with held keys at walking speed, runs with Shift, and rests after 500 ms", () => {
    const { v, cb } = view();
    const start = v.playerPosition;
    v.keyDown("ArrowRight", false);
    let t = run(v, 0.5);
    expect(v.playerPosition.x - start.x).toBeCloseTo(88 * 0.5, 0);
    v.keyUp("ArrowRight", false);
    v.keyDown("ArrowRight", true);
    t = run(v, 0.5, t);
    expect(v.playerPosition.x - start.x).toBeCloseTo(88 * 0.5 + 150 * 0.5, 0);
    v.keyUp("ArrowRight", false);
    expect(cb.rest).not.toHaveBeenLastCalledWith(true);
    run(v, 0.6, t);
    expect(cb.rest).toHaveBeenLastCalledWith(true);
  });

  it("walks by the touch stick, where a light push does not count, and runs while the action button is held", () => {
    const { v } = view();
    const start = v.playerPosition;
    // The stick's reading, as the touch controls hand it over.
    v.setStick(stickReading({ x: 15, y: 0 }, 50).dir);
    let t = run(v, 0.5);
    expect(v.playerPosition).toMatchObject({ x: start.x, y: start.y });
    // A push to the right and a little down walks straight right at full speed.
    v.setStick(stickReading({ x: 45, y: 15 }, 50).dir);
    t = run(v, 0.5, t);
    expect(v.playerPosition.x - start.x).toBeCloseTo(88 * 0.5, 0);
    expect(v.playerPosition.dir).toBe("right");
    v.setTouchRun(true);
    t = run(v, 0.5, t);
    expect(v.playerPosition.x - start.x).toBeCloseTo(88 * 0.5 + 150 * 0.5, 0);
    v.setTouchRun(false);
    v.setStick(undefined);
    const stopped = v.playerPosition;
    run(v, 0.3, t);
    expect(v.playerPosition).toEqual(stopped);
  });

  it("shows the ride button while a ride is within reach and turns it to getting off while driving", () => {
    const { v: first } = view();
    const ride = (first as unknown as { rides: { x: number; y: number }[] }).rides[0]!;
    resetMapMemory();
    const { v, cb } = view({ saved: { spot: { x: ride.x + 10, y: ride.y, dir: "left" } } });
    let t = run(v, 0.1);
    expect(cb.rideButton).toHaveBeenLastCalledWith("in");
    v.toggleRide();
    t = run(v, 0.1, t);
    expect(cb.rideButton).toHaveBeenLastCalledWith("out");
    v.toggleRide();
    v.setStick({ x: -1, y: 0 });
    run(v, 1, t);
    // Off the ride the player stands beside it, then walks away.
    expect(cb.rideButton.mock.calls).toEqual([["in"], ["out"], ["in"], [undefined]]);
  });

  it("keeps the map point under a pinch's midpoint fixed while it zooms", () => {
    const { v } = view();
    const t = run(v, 0.2);
    const anchor = { x: 200, y: 120 };
    const before = v.cameraView;
    const mapPoint = (c: { x: number; y: number; zoom: number }) => ({
      x: c.x + anchor.x / c.zoom,
      y: c.y + anchor.y / c.zoom,
    });
    v.zoomTo(2.4, anchor);
    run(v, 0.1, t);
    const after = v.cameraView;
    expect(after.zoom).toBeCloseTo(2.4, 6);
    expect(mapPoint(after).x).toBeCloseTo(mapPoint(before).x, 3);
    expect(mapPoint(after).y).toBeCloseTo(mapPoint(before).y, 3);
    v.zoomTo(40, anchor);
    expect(v.shownZoom).toBe(6);
  });

  it("sails a voyage from Farm Island to Harbor Town and reports the arrival at the port", () => {
    const { v, cb } = view({ world: "w1" });
    v.setWorld("w1");
    run(v, 0.1);
    v.setVoyage({ kind: "boat", from: "w1", to: "w2" });
    run(v, 60);
    expect(cb.arrive).toHaveBeenCalledWith("w2");
    const w2 = atlas.regions.find((r) => r.id === "w2")!;
    const port = atlas.places.find((p) => p.id === "port" && p.x >= w2.x && p.x < w2.x + w2.w)!;
    expect(Math.floor(v.playerPosition.x / TILE_PX)).toBe(Math.floor(port.x));
  });

  it("reports walking into Farm Island over the great bridge, with no voyage", () => {
    // From the bridge gate's door, step down onto the road and walk east.
    placeAtLevel("w0-boss");
    const { v: onBridge, cb } = view();
    onBridge.keyDown("ArrowDown", false);
    const t = run(onBridge, 0.4);
    onBridge.keyUp("ArrowDown", false);
    onBridge.keyDown("ArrowRight", true);
    run(onBridge, 12, t);
    expect(cb.walk).toHaveBeenCalledWith("w1");
    expect(cb.walk).toHaveBeenCalledTimes(1);
    expect(cb.arrive).not.toHaveBeenCalled();
  });

  /** Frames of 50 ms (the longest step) until the player stops, at most `seconds` of them. */
  function walkOut(v: MapView, seconds: number): void {
    let t = 0;
    for (let i = 0; i < seconds * 20; i++) {
      v.step(0.05, (t += 50));
      if (i > 0 && !(v as unknown as { player: { moving: boolean } }).player.moving) return;
    }
  }
  const inView = (v: MapView) => {
    const c = v.cameraView;
    const p = v.playerPosition;
    return p.x >= c.x && p.x < c.x + 640 / c.zoom && p.y >= c.y && p.y < c.y + 400 / c.zoom;
  };

  it("walks from the start of Neverland to the great bridge's end, the camera following", () => {
    const { v } = view();
    const end = greatBridgeEnd(atlas);
    expect(groundAt(atlas, end.x, end.y)).toBe(Tile.Bridge);
    expect(groundAt(atlas, end.x - 1, end.y)).not.toBe(Tile.Bridge);
    v.step(0, 0);
    expect(v.walkTo(end)).toBe(true);
    walkOut(v, 120);
    const at = tileUnder(v.playerPosition.x, v.playerPosition.y);
    expect(at).toEqual(end);
    expect(isWalkable(atlas, at.x, at.y)).toBe(true);
    expect(inView(v)).toBe(true);
  });

  it.each([
    { what: "a tile of water beside the bridge", dx: 4, dy: -1, goes: { dx: 4, dy: 0 } },
    { what: "a tile of water two rows under it", dx: 6, dy: 3, goes: { dx: 6, dy: 1 } },
  ])("walks to the nearest tile that can be stood on, for $what", ({ dx, dy, goes }) => {
    placeAtLevel("w0-boss");
    const { v } = view();
    const end = greatBridgeEnd(atlas);
    expect(isWalkable(atlas, end.x + dx, end.y + dy)).toBe(false);
    expect(v.walkTo({ x: end.x + dx, y: end.y + dy })).toBe(true);
    walkOut(v, 60);
    expect(tileUnder(v.playerPosition.x, v.playerPosition.y)).toEqual({
      x: end.x + goes.dx,
      y: end.y + goes.dy,
    });
  });

  it("leaves the player standing and shows the goal when it can not be reached on foot", () => {
    const { v } = view();
    v.step(0, 0);
    const start = v.playerPosition;
    // Harbor Town lies across the sea: walkable, but not from Neverland.
    const harbour = atlas.regions.find((r) => r.id === "w2")!.start;
    const goal = { x: Math.floor(harbour.x), y: Math.floor(harbour.y) };
    expect(isWalkable(atlas, goal.x, goal.y)).toBe(true);
    expect(v.walkTo(goal)).toBe(false);
    walkOut(v, 2);
    expect(v.playerPosition).toMatchObject({ x: start.x, y: start.y });
    const c = v.cameraView;
    expect(c.x + 640 / c.zoom / 2).toBeCloseTo((goal.x + 0.5) * TILE_PX, 3);
    expect(c.y + 400 / c.zoom / 2).toBeCloseTo((goal.y + 0.5) * TILE_PX, 3);
    expect(inView(v)).toBe(false);
  });

  it("gets out of a ride before walking to a tile", () => {
    const { v: first } = view();
    const ride = (first as unknown as { rides: { x: number; y: number }[] }).rides[0]!;
    resetMapMemory();
    const { v } = view({ saved: { spot: { x: ride.x + 10, y: ride.y, dir: "left" } } });
    v.step(0, 0);
    v.toggleRide();
    expect(v.isDriving).toBe(true);
    const from = tileUnder(ride.x, ride.y);
    const goal = [1, 2, 3, 4].map((d) => ({ x: from.x + d, y: from.y })).reverse();
    const target = goal.find((t) => isWalkable(atlas, t.x, t.y))!;
    expect(v.walkTo(target)).toBe(true);
    expect(v.isDriving).toBe(false);
    walkOut(v, 10);
    expect(tileUnder(v.playerPosition.x, v.playerPosition.y)).toEqual(target);
  });

  it("outlines the place within reach in pale yellow, and nothing once the player walks away", () => {
    const paleYellow = (g: Ctx) => {
      const d = g.getImageData(0, 0, 640, 400).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4)
        if (d[i] === 0xff && d[i + 1] === 0xf2 && d[i + 2] === 0xb8) n++;
      return n;
    };
    placeAtLevel("w0-numbers");
    // Spring: summer's sunlight tints the whole screen.
    const { v, cb } = view({ season: "spring" });
    const screen = surface(640, 400);
    let t = 0;
    for (let i = 0; i < 30; i++) v.frame((t += 16), screen.ctx);
    expect(cb.near).toHaveBeenLastCalledWith("w0-numbers");
    // The pad's outline, 2 map pixels around a 28-pixel square at zoom 1, partly under its label.
    expect(paleYellow(screen.ctx)).toBeGreaterThan(150);
    v.keyDown("ArrowDown", false);
    for (let i = 0; i < 60; i++) v.frame((t += 16), screen.ctx);
    v.keyUp("ArrowDown", false);
    v.frame((t += 16), screen.ctx);
    expect(cb.near).toHaveBeenLastCalledWith(undefined);
    expect(paleYellow(screen.ctx)).toBe(0);
  });

  it("shows the old season until the new one's parts on the screen are drawn, then the new one", () => {
    const screen = surface(640, 400);
    // Frames at the given times; a frame at the last time again moves nothing on.
    const shoot = (v: MapView, times: readonly number[]) => {
      for (const t of times) v.frame(t, screen.ctx);
      return Buffer.from(screen.ctx.getImageData(0, 0, 640, 400).data);
    };
    placeAtLevel("w0-hello");
    const snow = shoot(view({ season: "snow" }).v, [0, 16, 32]);
    resetMapMemory();
    placeAtLevel("w0-hello");
    const { v } = view({ season: "summer" });
    const summer = shoot(v, [0, 16, 32]);
    expect(summer.equals(snow)).toBe(false);
    v.setSeason("snow");
    // The screen's parts are drawn one a frame: the summer ground shows meanwhile.
    expect(shoot(v, [32]).equals(snow)).toBe(false);
    expect(
      shoot(
        v,
        Array.from({ length: 12 }, () => 32),
      ).equals(snow),
    ).toBe(true);
  });

  it("draws the night's mask again only when the view or the player's light moved", () => {
    let maskFills = 0;
    const counting = (w: number, h: number) => {
      const s = surface(w, h);
      if (w === 320 && h === 200) {
        const fill = s.ctx.fillRect.bind(s.ctx);
        s.ctx.fillRect = (...a: Parameters<Ctx["fillRect"]>) => {
          maskFills++;
          fill(...a);
        };
      }
      return s;
    };
    placeAtLevel("w0-hello");
    const { v } = view({ nightLevel: () => 1, makeSurface: counting });
    const screen = surface(640, 400);
    const picture = () => Buffer.from(screen.ctx.getImageData(0, 0, 640, 400).data);
    let t = 0;
    for (let i = 0; i < 90; i++) v.frame((t += 16), screen.ctx);
    const resting = maskFills;
    for (let i = 0; i < 5; i++) v.frame(t, screen.ctx);
    expect(maskFills).toBe(resting);
    const kept = picture();
    // A new mask, drawn afresh, looks the same as the one kept.
    v.resize(640, 400);
    v.frame(t, screen.ctx);
    expect(maskFills).toBeGreaterThan(resting);
    expect(picture().equals(kept)).toBe(true);
    const drawn = maskFills;
    v.keyDown("ArrowRight", false);
    v.frame((t += 16), screen.ctx);
    expect(maskFills).toBeGreaterThan(drawn);
  });

  it("draws a frame without throwing, by day and by night", () => {
    const { v } = view({ nightLevel: () => 1, reducedMotion: false });
    const screen = surface(640, 400);
    v.frame(0, screen.ctx);
    v.frame(16, screen.ctx);
    const d = screen.ctx.getImageData(320, 200, 1, 1).data;
    expect(d[3]).toBe(255);
  });
});
