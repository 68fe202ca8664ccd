import { createRequire } from "node:module";
import { GlobalFonts, createCanvas } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import { buildAtlas } from "./atlas";
import {
  labelLength,
  labelSize,
  layoutLabels,
  LOCKED_LABEL_COLOUR,
  placeLabelShows,
  titleSize,
} from "./labels";
import type { Box, LabelScene, PlacedLabel } from "./labels";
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

describe("labels never drawn over each other", () => {
  const door = (id: string, x: number, y: number): Place => ({ id, kind: "door", x, y, label: id });
  const texts = (labels: PlacedLabel[]) => labels.map((l) => l.text);

  it.each([
    // A name between a door's label and a pad's label, one size apart each: the name's descenders
    // would run into the pad's label, so the places (taken first) keep their spots.
    {
      what: "a name squeezed between two place labels, at zoom 0.5",
      zoom: 0.5,
      places: [door("Mushroom house", 6, 3.5), pad("Living room", 9, 5)],
      names: [{ name: "Granny Mushroom", x: 7, y: 7 }],
      shown: ["Neverland", "Mushroom house", "Living room"],
    },
    {
      what: "the same at zoom 1",
      zoom: 1,
      places: [door("Mushroom house", 6, 3.5), pad("Living room", 9, 5)],
      names: [{ name: "Granny Mushroom", x: 7, y: 7 }],
      shown: ["Mushroom house", "Living room"],
    },
    {
      what: "a name with room above its head",
      zoom: 1,
      places: [pad("Living room", 9, 5)],
      names: [{ name: "Granny Mushroom", x: 7, y: 12 }],
      shown: ["Living room", "Granny Mushroom"],
    },
  ])("$what", ({ zoom, places, names, shown }) => {
    expect(texts(layoutLabels(scene({ zoom, places, names })))).toEqual(shown);
  });

  it.each([
    // At 13 px "Alpha" covers 68.5 to 108.5 (its shadow too) under the pad at x 5.
    { what: "less than a space to its left", by: pad("Beta", 7.3, 5), at: 5 * 16 - 21 - 13 },
    { what: "a space and more to its left", by: pad("Beta", 7.8, 5), at: 5 * 16 + 21 },
    // A door's label one size above the spot: its descenders and shadow reach into it.
    {
      what: "a label whose descenders reach it",
      by: door("Door", 5.5, 5.25),
      at: 5 * 16 - 21 - 13,
    },
    { what: "a label just clear above it", by: door("Door", 5.5, 4.9), at: 5 * 16 + 21 },
  ])("moves a pad's label above the pad for $what", ({ by, at }) => {
    const labels = layoutLabels(
      scene({ places: [by, pad("Alpha", 5, 5)], states: { [by.id]: "current" } }),
    );
    expect(labels.find((l) => l.text === "Alpha")?.y).toBe(at);
    expect(labels.find((l) => l.text === by.id)).toBeDefined();
  });

  // The whole atlas in the pixel font the view draws with: no two labels' letters (their shadow
  // too, as measured by the font itself) share a screen pixel at any zoom.
  const require = createRequire(import.meta.url);
  GlobalFonts.registerFromPath(
    require.resolve("@fontsource/pixelify-sans/files/pixelify-sans-latin-400-normal.woff2"),
    "Pixelify Sans",
  );
  const g = createCanvas(8, 8).getContext("2d");
  const metrics = (text: string, size: number) => {
    g.font = `${size}px "Pixelify Sans"`;
    return g.measureText(text);
  };
  const atlas = buildAtlas();
  const ink = (l: PlacedLabel): Box => {
    const m = metrics(l.text, l.size);
    // Where the view draws it: at whole pixels, the baseline one size down, the shadow 1 px off.
    const x = Math.round(l.x);
    const base = Math.round(l.y) + l.size;
    return {
      x: x - m.actualBoundingBoxLeft,
      y: base - m.actualBoundingBoxAscent,
      w: m.actualBoundingBoxLeft + m.actualBoundingBoxRight + 1,
      h: m.actualBoundingBoxAscent + m.actualBoundingBoxDescent + 1,
    };
  };
  const meet = (a: Box, b: Box) =>
    a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

  it.each([0.35, 0.5, 0.75, 1, 2])("over the whole atlas at zoom %s", (zoom) => {
    const labels = layoutLabels({
      zoom,
      camera: { x: 0, y: 0 },
      regions: atlas.regions,
      places: atlas.places,
      info: () => undefined,
      names: atlas.npcs.map((n) => ({ name: n.id.replace(/^npc-/, "Someone "), x: n.x, y: n.y })),
      rides: [],
      measure: (text, size) => metrics(text, size).width,
    });
    expect(labels.length).toBeGreaterThan(30);
    const boxes = labels.map(ink);
    const clashes = labels.flatMap((a, i) =>
      labels
        .slice(i + 1)
        .flatMap((b, j) => (meet(boxes[i]!, boxes[i + 1 + j]!) ? [[a.text, b.text]] : [])),
    );
    expect(clashes).toEqual([]);
  });
});
