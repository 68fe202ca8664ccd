import { describe, expect, it } from "vitest";
import { ActionPress, HOLD_TO_RUN_MS, Pinch, pinchZoom, stickReading } from "./touch";

describe("the touch stick", () => {
  // Radius 50: the offset divided by it, capped at length 1, each axis only beyond 0.34.
  it.each([
    { offset: { x: 0, y: 0 }, dir: { x: 0, y: 0 }, knob: { x: 0, y: 0 } },
    { offset: { x: 10, y: 0 }, dir: { x: 0, y: 0 }, knob: { x: 10, y: 0 } },
    { offset: { x: 17, y: 0 }, dir: { x: 0, y: 0 }, knob: { x: 17, y: 0 } },
    { offset: { x: 18, y: 0 }, dir: { x: 0.36, y: 0 }, knob: { x: 18, y: 0 } },
    { offset: { x: -25, y: 40 }, dir: { x: -0.5, y: 0.8 }, knob: { x: -18.0, y: 28.8 } },
    { offset: { x: 0, y: -200 }, dir: { x: 0, y: -1 }, knob: { x: 0, y: -34 } },
    { offset: { x: 300, y: 400 }, dir: { x: 0.6, y: 0.8 }, knob: { x: 20.4, y: 27.2 } },
    { offset: { x: 40, y: 10 }, dir: { x: 0.8, y: 0 }, knob: { x: 33.0, y: 8.2 } },
  ])("an offset of $offset.x, $offset.y", ({ offset, dir, knob }) => {
    const r = stickReading(offset, 50);
    expect(r.dir.x).toBeCloseTo(dir.x, 5);
    expect(r.dir.y).toBeCloseTo(dir.y, 5);
    expect(r.knob.x).toBeCloseTo(knob.x, 1);
    expect(r.knob.y).toBeCloseTo(knob.y, 1);
  });

  it("gives no direction on a stick without size", () => {
    expect(stickReading({ x: 10, y: 10 }, 0).dir).toEqual({ x: 0, y: 0 });
  });
});

describe("the pinch", () => {
  it.each([
    { start: 1, from: 100, to: 200, zoom: 2 },
    { start: 2, from: 100, to: 50, zoom: 1 },
    { start: 4, from: 100, to: 300, zoom: 6 },
    { start: 0.5, from: 300, to: 100, zoom: 0.25 },
    { start: 1.5, from: 0, to: 100, zoom: 1.5 },
  ])("from zoom $start, fingers $from px apart then $to", ({ start, from, to, zoom }) => {
    expect(pinchZoom(start, from, to)).toBeCloseTo(zoom, 6);
  });

  it("zooms by the fingers' distance about their midpoint, and one finger left does nothing", () => {
    const p = new Pinch();
    expect(p.down(1, { x: 100, y: 100 }, 1)).toBe(false);
    expect(p.move(1, { x: 110, y: 100 })).toBeUndefined();
    expect(p.active).toBe(false);
    expect(p.down(2, { x: 210, y: 100 }, 1)).toBe(true);
    expect(p.move(2, { x: 310, y: 100 })).toEqual({ zoom: 2, anchor: { x: 210, y: 100 } });
    expect(p.move(9, { x: 0, y: 0 })).toBeUndefined();
    p.up(2);
    expect(p.move(1, { x: 120, y: 100 })).toBeUndefined();
    expect(p.active).toBe(true);
    p.up(1);
    expect(p.active).toBe(false);
  });
});

describe("the action button", () => {
  it.each([
    { held: 0, outcome: "jump", ran: false },
    { held: HOLD_TO_RUN_MS - 1, outcome: "jump", ran: false },
    { held: HOLD_TO_RUN_MS, outcome: "stop", ran: true },
    { held: 1500, outcome: "stop", ran: true },
  ])("held $held ms", ({ held, outcome, ran }) => {
    const a = new ActionPress();
    a.press(1000);
    expect(a.tick(1000 + held)).toBe(ran);
    expect(a.running).toBe(ran);
    expect(a.release(1000 + held)).toBe(outcome);
    expect(a.running).toBe(false);
  });

  it("reports a run once, and a tap after it jumps again", () => {
    const a = new ActionPress();
    a.press(0);
    expect([a.tick(100), a.tick(250), a.tick(400)]).toEqual([false, true, false]);
    expect(a.release(500)).toBe("stop");
    a.press(600);
    expect(a.release(650)).toBe("jump");
  });

  it("does nothing when let go without a press", () => {
    expect(new ActionPress().release(5)).toBeUndefined();
  });
});
