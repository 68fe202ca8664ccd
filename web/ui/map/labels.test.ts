import { describe, expect, it } from "vitest";
import {
  labelLength,
  labelSize,
  layoutLabels,
  LOCKED_LABEL_COLOUR,
  placeLabelShows,
  titleSize,
} from "./labels";
import type { LabelScene } from "./labels";
import type { PlaceState } from "./scenery/palette";
import type { Place, Region } from "./types";

describe("label sizes", () => {
  it.each([
    { zoom: 6, size: 42, title: undefined },
    { zoom: 2, size: 14, title: undefined },
    { zoom: 1, size: 13, title: undefined },
    { zoom: 0.75, size: 11.5, title: 16 },
    { zoom: 0.5, size: 10, title: 16 },
    { zoom: 0.41, size: 9.46, title: 16 },
    { zoom: 0.4, size: 9.4, title: 20 },
    { zoom: 0.25, size: 8.5, title: 20 },
  ])("at zoom $zoom", ({ zoom, size, title }) => {
    expect(labelSize(zoom)).toBeCloseTo(size, 6);
    expect(titleSize(zoom)).toBe(title);
  });
});

describe("the overview's seven-character rule", () => {
  it.each([
    { text: "Bakery", zoom: 0.35, shows: true },
    { text: "Numbers", zoom: 0.35, shows: true },
    { text: "My family", zoom: 0.35, shows: false },
    { text: "Do you…?", zoom: 0.4, shows: false },
    { text: "Café ★☆☆", zoom: 0.35, shows: false },
    { text: "Café", zoom: 0.25, shows: true },
    // "e" and a combining accent are one character once composed.
    { text: "Cafe\u0301 ★☆", zoom: 0.35, shows: true },
    { text: "My family", zoom: 0.41, shows: true },
  ])("$text at zoom $zoom", ({ text, zoom, shows }) => {
    expect(placeLabelShows(text, zoom)).toBe(shows);
  });

  it("counts characters, not code units", () => {
    expect(labelLength("Olá ★★☆")).toBe(7);
    expect(labelLength("🐉 inn")).toBe(5);
  });
});

const region: Region = {
  id: "w0",
  theme: "kids" as Region["theme"],
  x: 0,
  y: 0,
  w: 40,
  h: 20,
  start: { x: 1, y: 1 },
};
const pad = (id: string, x: number, y: number, label = id): Place => ({
  id,
  kind: "pad",
  x,
  y,
  label,
});

function scene(over: Partial<LabelScene> & { states?: Record<string, PlaceState> }): LabelScene {
  const states = over.states ?? {};
  return {
    zoom: 1,
    camera: { x: 0, y: 0 },
    regions: [region],
    places: [],
    info: (id) =>
      id === "w0"
        ? { state: "open", label: "Neverland" }
        : states[id]
          ? { state: states[id], label: id }
          : undefined,
    names: [],
    rides: [],
    // Every character 6 px wide at size 10, in proportion otherwise.
    measure: (text, size) => [...text].length * size * 0.6,
    ...over,
  };
}

describe("laying out the labels", () => {
  it.each([
    { zoom: 1, texts: ["Numbers", "My family", "Ann"] },
    { zoom: 0.5, texts: ["Neverland", "Numbers", "My family", "Ann"] },
    { zoom: 0.35, texts: ["Neverland", "Numbers"] },
  ])("at zoom $zoom: the world title below 1, names above 0.4", ({ zoom, texts }) => {
    const labels = layoutLabels(
      scene({
        zoom,
        places: [pad("Numbers", 2, 10), pad("My family", 30, 10)],
        names: [{ name: "Ann", x: 18, y: 15 }],
      }),
    );
    expect(labels.map((l) => l.text)).toEqual(texts);
  });

  it("gives a crowded spot to the most important place: current, open, clear, then locked", () => {
    // Three pads on one spot, listed least important first: the current one takes the spot
    // under the pads, the open one the spot above, and the locked one is left out.
    const labels = layoutLabels(
      scene({
        places: [pad("lock", 5, 5), pad("open", 5, 5), pad("now", 5, 5)],
        states: { lock: "locked", open: "open", now: "current" },
      }),
    );
    expect(labels.map((l) => [l.text, l.y, l.ground])).toEqual([
      ["now", 5 * 16 + 21, true],
      ["open", 5 * 16 - 21 - 13, true],
    ]);
    const alone = layoutLabels(scene({ places: [pad("lock", 5, 5)], states: { lock: "locked" } }));
    expect(alone[0]?.colour).toBe(LOCKED_LABEL_COLOUR);
  });

  it("moves a pad's label above the pad when the spot under it is taken, and drops it when both are", () => {
    const below = pad("first", 5, 5, "First");
    const blocker = { id: "Door", kind: "door" as const, x: 5.5, y: 6.2, label: "Door" };
    const labels = layoutLabels(scene({ places: [blocker, below], states: { Door: "current" } }));
    const first = labels.find((l) => l.text === "First")!;
    expect(first.y).toBe(5 * 16 - 21 - 13);
    const crowded = layoutLabels(
      scene({
        places: [blocker, { ...blocker, id: "Top", y: 3.2, label: "Top" }, below],
        states: { Door: "current", Top: "current" },
      }),
    );
    expect(crowded.map((l) => l.text)).toEqual(["Door", "Top"]);
  });

  it("leaves out a label that would cover a standing ride", () => {
    const p = pad("Numbers", 5, 5);
    const under = { x: 5 * 16 + 8, y: 5 * 16 + 21 + 14 };
    expect(layoutLabels(scene({ places: [p], rides: [under] }))[0]?.y).toBe(5 * 16 - 21 - 13);
    expect(layoutLabels(scene({ places: [p], rides: [{ x: 400, y: 400 }] }))[0]?.y).toBe(
      5 * 16 + 21,
    );
  });

  it("neither measures nor places a label wholly off the screen", () => {
    const measured: string[] = [];
    const labels = layoutLabels(
      scene({
        places: [
          pad("Left", -20, 5),
          pad("Below", 5, 100),
          pad("Seen", 5, 5),
          pad("Edge", 39.9, 5),
        ],
        screen: { w: 640, h: 400 },
        measure: (text, size) => {
          measured.push(text);
          return [...text].length * size * 0.6;
        },
      }),
    );
    expect(labels.map((l) => l.text)).toEqual(["Seen", "Edge"]);
    expect(measured).not.toContain("Below");
  });

  it("keeps labels at their screen size whatever the zoom, placed from the camera", () => {
    const [label] = layoutLabels(
      scene({ zoom: 3, camera: { x: 100, y: 50 }, places: [pad("Numbers", 10, 10)] }),
    );
    expect(label).toMatchObject({ size: 21, y: (10 * 16 + 21 - 50) * 3 });
    expect(label!.x).toBeCloseTo((10 * 16 + 8 - 100) * 3 - (7 * 21 * 0.6) / 2, 6);
  });
});
