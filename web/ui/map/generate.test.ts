import { describe, expect, it } from "vitest";
import { buildFromLayout, decoKind } from "./generate";
import { hash2d } from "./hash";
import { Tile } from "./types";
import type { GameMap, Layout } from "./types";

/** A world of one big island with nothing on it; each test adds what it looks at. */
function plain(extra: Partial<Layout> = {}): Layout {
  return {
    size: { w: 80, h: 48 },
    islands: [{ cx: 40, cy: 24, rx: 60, ry: 40 }],
    roads: [],
    stubs: [],
    buildings: [],
    places: [],
    npcs: [],
    start: { x: 10, y: 10 },
    ...extra,
  };
}

const at = (m: GameMap, x: number, y: number) => m.ground[y * m.w + x];

describe("buildFromLayout", () => {
  it("paints a road segment two tiles wide and one tile past its end", () => {
    const m = buildFromLayout(
      "t",
      plain({
        roads: [
          [
            [4, 24],
            [64, 24],
          ],
        ],
      }),
    );
    for (let x = 0; x < 80; x++) {
      for (const y of [23, 24, 25, 26]) {
        const road = x >= 4 && x <= 65 && (y === 24 || y === 25);
        expect(at(m, x, y) === Tile.Path, `${x},${y}`).toBe(road);
      }
    }
  });

  it("turns a road over water into a bridge, and a stub tile likewise", () => {
    const m = buildFromLayout("t", {
      ...plain(),
      islands: [
        { cx: 10, cy: 24, rx: 8, ry: 8 },
        { cx: 60, cy: 24, rx: 8, ry: 8 },
      ],
      roads: [
        [
          [10, 24],
          [60, 24],
        ],
      ],
      stubs: [[35, 10]],
    });
    expect(at(m, 35, 24)).toBe(Tile.Bridge);
    expect(at(m, 35, 25)).toBe(Tile.Bridge);
    expect(at(m, 10, 24)).toBe(Tile.Path);
    expect(at(m, 35, 10)).toBe(Tile.Bridge);
    expect(at(m, 35, 11)).toBe(Tile.Water);
  });

  it("makes sand of all grass that touches water, even only at a corner", () => {
    const m = buildFromLayout("t", { ...plain(), islands: [{ cx: 40, cy: 24, rx: 25, ry: 15 }] });
    const water = (x: number, y: number) =>
      x < 0 || y < 0 || x >= m.w || y >= m.h || at(m, x, y) === Tile.Water;
    let cornerOnly = 0;
    for (let y = 0; y < m.h; y++) {
      for (let x = 0; x < m.w; x++) {
        const g = at(m, x, y);
        if (g === Tile.Water) continue;
        const side = water(x - 1, y) || water(x + 1, y) || water(x, y - 1) || water(x, y + 1);
        const corner =
          water(x - 1, y - 1) || water(x + 1, y - 1) || water(x - 1, y + 1) || water(x + 1, y + 1);
        if (side || corner) expect(g, `${x},${y}`).toBe(Tile.Sand);
        if (corner && !side) cornerOnly++;
      }
    }
    // The wobbling coast makes such corners; each one above was checked to be sand.
    expect(cornerOnly).toBeGreaterThan(0);
  });

  it("bends a river with a sine and flags its water", () => {
    const m = buildFromLayout("t", plain({ rivers: [{ y: 23, width: 3 }] }));
    for (const x of [0, 11, 22, 33, 44]) {
      const top = 23 - 1 + Math.round(Math.sin(x / 7));
      for (let y = 15; y < 32; y++) {
        const inRiver = y >= top && y < top + 3;
        expect(m.river[y * m.w + x] === 1, `${x},${y}`).toBe(inRiver);
        if (inRiver) expect(at(m, x, y)).toBe(Tile.Water);
      }
    }
  });

  it("never grows a tree within two tiles of a road", () => {
    const m = buildFromLayout(
      "t",
      plain({
        roads: [
          [
            [2, 10],
            [76, 10],
          ],
          [
            [40, 2],
            [40, 44],
          ],
        ],
      }),
    );
    let trees = 0;
    for (let y = 0; y < m.h; y++) {
      for (let x = 0; x < m.w; x++) {
        const kind = decoKind(m.deco[y * m.w + x] as number);
        if (kind === undefined || kind === "flower") continue;
        trees++;
        const nearRoad = (y >= 8 && y <= 13) || (x >= 38 && x <= 43);
        expect(nearRoad, `${kind} at ${x},${y}`).toBe(false);
        expect(m.blocked[y * m.w + x]).toBe(1);
      }
    }
    expect(trees).toBeGreaterThan(50);
  });

  it("keeps trees out of a building's margin and off a character's column", () => {
    const building = { kind: "house", x: 20, y: 20, w: 4, h: 3 };
    const npc = {
      id: "npc-x",
      x: 50.5,
      y: 30.5,
      look: { hair: "#000", shirt: "#fff", skin: "#ccc" },
    };
    const m = buildFromLayout("t", plain({ buildings: [building], npcs: [npc] }));
    for (let y = 17; y <= 23; y++) {
      for (let x = 19; x <= 24; x++) expect(m.deco[y * m.w + x], `${x},${y}`).toBe(0);
    }
    for (let y = 28; y <= 32; y++) {
      for (let x = 49; x <= 51; x++) expect(m.deco[y * m.w + x], `${x},${y}`).toBe(0);
    }
    expect(m.blocked[20 * m.w + 20]).toBe(1);
    expect(m.blocked[30 * m.w + 50]).toBe(1);
  });

  it("chooses tree kinds by theme and hash, the same every time", () => {
    const city = buildFromLayout("t", plain({ theme: "korea" }));
    const again = buildFromLayout("t", plain({ theme: "korea" }));
    expect(again.deco).toEqual(city.deco);
    for (let y = 0; y < city.h; y++) {
      for (let x = 0; x < city.w; x++) {
        const kind = decoKind(city.deco[y * city.w + x] as number);
        if (kind === undefined || kind === "flower") continue;
        const k = hash2d(x, y, 3);
        const want = y > 45 ? "tangerine" : k < 0.45 ? "cherry" : k < 0.75 ? "pine" : "oak";
        expect(kind, `${x},${y}`).toBe(want);
      }
    }
  });

  it("leaves a boat's water free and blocks other buildings", () => {
    const m = buildFromLayout("t", {
      ...plain(),
      islands: [{ cx: 40, cy: 24, rx: 20, ry: 10 }],
      buildings: [
        { kind: "boat", x: 1, y: 1, w: 3, h: 2 },
        { kind: "cafe", x: 40, y: 20, w: 5, h: 3 },
      ],
    });
    expect(m.blocked[1 * m.w + 1]).toBe(0);
    expect(m.blocked[22 * m.w + 44]).toBe(1);
  });

  it("grows cacti only on desert sand", () => {
    const desert = { cx: 40, cy: 24, rx: 30, ry: 15 };
    const m = buildFromLayout("t", plain({ theme: "usa", deserts: [desert] }));
    let cacti = 0;
    for (let y = 0; y < m.h; y++) {
      for (let x = 0; x < m.w; x++) {
        if (decoKind(m.deco[y * m.w + x] as number) !== "cactus") continue;
        cacti++;
        expect(at(m, x, y)).toBe(Tile.Sand);
        expect(((x - 40) / 30) ** 2 + ((y - 24) / 15) ** 2).toBeLessThanOrEqual(1);
      }
    }
    expect(cacti).toBeGreaterThan(10);
  });
});
