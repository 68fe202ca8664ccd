import { createCanvas } from "@napi-rs/canvas";
import { describe, expect, it } from "vitest";
import { buildAtlas, buildWorld } from "../atlas";
import { hash2d } from "../hash";
import { BUILDING_KINDS, Tile } from "../types";
import type { Building, GameMap } from "../types";
import { drawBuilding, frameOf, MOVING_KINDS } from "./buildings";
import type { WindowRect } from "./buildings";
import { crownOf } from "./decorations";
import { drawCharacter, drawMarker, PLAYER_LOOKS } from "./figures";
import { drawLayers, drawLayersGently, placeLamps } from "./layers";
import type { Surface } from "./layers";
import { drawNight, lampLight } from "./night";
import { drawWeather, particleCount } from "./weather";
import { AUTUMN_CROWNS, OUTLINE, PANES, WATER } from "./palette";
import { Painter } from "./painter";
import type { Ctx } from "./painter";

function surface(w: number, h: number): Surface {
  const canvas = createCanvas(w, h);
  return { canvas, ctx: canvas.getContext("2d") as unknown as Ctx };
}

function pixels(s: Surface): Uint8ClampedArray {
  const c = s.canvas as { width: number; height: number };
  return s.ctx.getImageData(0, 0, c.width, c.height).data;
}

function hex(d: Uint8ClampedArray, i: number): string {
  return `#${[d[i], d[i + 1], d[i + 2]].map((v) => (v as number).toString(16).padStart(2, "0")).join("")}`;
}

function colourAt(s: Surface, x: number, y: number): string {
  return hex(s.ctx.getImageData(x, y, 1, 1).data, 0);
}

const harbor = buildWorld("w2");
const summer = drawLayers(harbor, "summer", surface);

describe("drawLayers", () => {
  it("draws the same pixels every time for a map and a season", () => {
    const again = drawLayers(harbor, "summer", surface);
    expect(Buffer.from(pixels(again.ground)).equals(Buffer.from(pixels(summer.ground)))).toBe(true);
    expect(Buffer.from(pixels(again.upper)).equals(Buffer.from(pixels(summer.upper)))).toBe(true);
    expect(again.windows).toEqual(summer.windows);
  });

  it("draws the same layers in steps as at once, pausing between them", async () => {
    let pauses = 0;
    const gentle = await drawLayersGently(harbor, "summer", surface, async () => {
      pauses++;
    });
    expect(pauses).toBeGreaterThan(5);
    expect(Buffer.from(pixels(gentle.ground)).equals(Buffer.from(pixels(summer.ground)))).toBe(
      true,
    );
    expect(Buffer.from(pixels(gentle.upper)).equals(Buffer.from(pixels(summer.upper)))).toBe(true);
  });

  it("makes water near land shallow, far water deep, and a cliff under land", () => {
    let checkedShallow = 0;
    let checkedDeep = 0;
    let checkedCliff = 0;
    const kind = (x: number, y: number) => harbor.ground[y * harbor.w + x];
    for (let y = 1; y < harbor.h - 1; y++) {
      for (let x = 2; x < harbor.w - 2; x++) {
        if (kind(x, y) !== Tile.Water) continue;
        let nearLand = false;
        for (let dy = -2; dy <= 2; dy++) {
          for (let dx = -2; dx <= 2; dx++) {
            const k = y + dy >= 0 && y + dy < harbor.h ? kind(x + dx, y + dy) : Tile.Water;
            if (k === Tile.Sand || k === Tile.Grass || k === Tile.Path) nearLand = true;
          }
        }
        const base = colourAt(summer.ground, x * 16 + 15, y * 16 + 15);
        if (nearLand) {
          expect(base, `${x},${y}`).toBe(WATER.shallow);
          checkedShallow++;
        } else {
          expect(base, `${x},${y}`).toBe(WATER.deep);
          checkedDeep++;
        }
        const above = kind(x, y - 1);
        if (above !== Tile.Water && above !== Tile.Bridge) {
          expect(colourAt(summer.ground, x * 16 + 1, y * 16 + 4)).toBe(WATER.cliff);
          checkedCliff++;
        }
      }
    }
    expect(Math.min(checkedShallow, checkedDeep, checkedCliff)).toBeGreaterThan(5);
  });

  it("records window rectangles that lie on panes of the window colours", () => {
    expect(summer.windows.length).toBeGreaterThan(10);
    for (const w of summer.windows) {
      const a = colourAt(summer.ground, w.x + 1, w.y + w.h - 1);
      const b = colourAt(summer.upper, w.x + 1, w.y + w.h - 1);
      expect(
        [a, b].some((c) => (PANES as readonly string[]).includes(c)),
        `${w.x},${w.y}`,
      ).toBe(true);
    }
  });

  it("caps the upper image with snow only in the snow season", () => {
    const count = (s: Surface) => {
      const d = pixels(s);
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i + 3] === 255 && hex(d, i) === "#eef3f8") n++;
      return n;
    };
    expect(count(summer.upper)).toBe(0);
    expect(count(drawLayers(harbor, "snow", surface).upper)).toBeGreaterThan(500);
  });

  it("gives an autumn tree the palette its tile's hash picks, the same every time", () => {
    const m = buildWorld("w0");
    let trees = 0;
    for (let y = 0; y < m.h; y++) {
      for (let x = 0; x < m.w; x++) {
        const code = m.deco[y * m.w + x];
        if (code !== 1) continue; // oaks
        trees++;
        const want = AUTUMN_CROWNS[Math.floor(hash2d(x, y, 15) * 3)];
        expect(crownOf("oak", "autumn", x, y)).toEqual(want);
        expect(crownOf("oak", "autumn", x, y)).toEqual(crownOf("oak", "autumn", x, y));
      }
    }
    expect(trees).toBeGreaterThan(10);
    expect(crownOf("cherry", "spring", 1, 1)[1]).toBe("#d9769f");
  });

  it("places street lamps beside roads, never two within seven tiles", () => {
    const lamps = placeLamps(harbor);
    expect(lamps.length).toBeGreaterThan(3);
    for (const [i, a] of lamps.entries()) {
      const g = harbor.ground[a.y * harbor.w + a.x];
      expect([Tile.Grass, Tile.Sand]).toContain(g);
      for (const b of lamps.slice(i + 1))
        expect(Math.abs(a.x - b.x) > 7 || Math.abs(a.y - b.y) > 7).toBe(true);
    }
  });
});

/** A footprint for each kind: the first building of that kind on the atlas, else two by two. */
function sampleBuildings(atlas: GameMap): Building[] {
  return BUILDING_KINDS.filter((k) => !MOVING_KINDS.has(k)).map((kind) => {
    const b = atlas.buildings.find((x) => x.kind === kind);
    return { kind, x: 2, y: 10, w: b?.w ?? 2, h: b?.h ?? 2 };
  });
}

describe("every building kind", () => {
  const kinds = sampleBuildings(buildAtlas());

  it.each(kinds.map((b) => [b.kind, b] as const))(
    "%s draws inside its footprint and sprite, outlined",
    (_kind, b) => {
      const s = surface(16 * 12, 16 * 16);
      const windows: WindowRect[] = [];
      drawBuilding(new Painter(s.ctx), b, windows);
      const d = pixels(s);
      const f = frameOf(b);
      const width = 16 * 12;
      const margin = { side: 6, top: 8, bottom: 4 };
      let inside = 0;
      let border = 0;
      let outlined = 0;
      const opaque = (x: number, y: number) =>
        x >= 0 &&
        y >= 0 &&
        x < width &&
        y < 16 * 16 &&
        (d[(y * width + x) * 4 + 3] as number) === 255;
      for (let y = 0; y < 16 * 16; y++) {
        for (let x = 0; x < width; x++) {
          const a = d[(y * width + x) * 4 + 3] as number;
          if (a === 0) continue;
          const within = x >= f.x && x < f.x + f.w && y >= f.top && y < f.y + f.h;
          const nearby =
            x >= f.x - margin.side &&
            x < f.x + f.w + margin.side &&
            y >= f.top - margin.top &&
            y < f.y + f.h + margin.bottom;
          expect(nearby, `${b.kind}: pixel at ${x},${y} outside its place`).toBe(true);
          if (within) inside++;
          if (
            a === 255 &&
            (!opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1))
          ) {
            border++;
            const i = (y * width + x) * 4;
            if (hex(d, i) === OUTLINE) outlined++;
          }
        }
      }
      expect(inside, b.kind).toBeGreaterThan(20);
      // The drawing's edge is mostly the dark outline, as pixel art of one hand.
      expect(outlined / border, b.kind).toBeGreaterThan(0.5);
    },
  );
});

describe("figures", () => {
  function heightOf(draw: (g: Ctx) => void): number {
    const s = surface(40, 48);
    draw(s.ctx);
    const d = pixels(s);
    let top = 48;
    for (let y = 0; y < 48; y++) {
      for (let x = 0; x < 40; x++)
        if ((d[(y * 40 + x) * 4 + 3] as number) === 255) top = Math.min(top, y);
    }
    return 40 - top;
  }

  it("draws a child 20 px tall and an adult 24", () => {
    const pose = { facing: "down", walked: 0, moving: false } as const;
    expect(heightOf((g) => drawCharacter(g, 20, 40, PLAYER_LOOKS.man, pose))).toBe(24);
    expect(heightOf((g) => drawCharacter(g, 20, 40, PLAYER_LOOKS.girl, pose))).toBe(20);
  });

  it("lights the current place every other 500 ms", () => {
    const at = (now: number) => {
      const s = surface(40, 48);
      drawMarker(s.ctx, 20, 36, { kind: "pad", state: "current", now });
      return s.ctx.getImageData(4, 13, 1, 1).data[3];
    };
    expect(at(100)).toBeGreaterThan(0);
    expect(at(600)).toBe(0);
  });
});

describe("the night", () => {
  function nightAt(zoom: number) {
    const screen = surface(64, 64);
    const mask = surface(64, 64);
    screen.ctx.fillStyle = "#ffffff";
    screen.ctx.fillRect(0, 0, 64, 64);
    const lamp = { x: 1, y: 1 };
    const light = lampLight(lamp);
    drawNight(screen.ctx, mask.ctx, {
      level: 1,
      season: "summer",
      view: { x: light.x - 32 / zoom, y: light.y - 32 / zoom, zoom, w: 64, h: 64 },
      lights: [light],
      lamps: [],
      windows: [],
    });
    return { centre: colourAt(screen, 32, 32), corner: colourAt(screen, 1, 1) };
  }

  it("cuts light pools and lamp glows at zoom 0.75 and more, but not below", () => {
    const near = nightAt(1);
    expect(near.centre).not.toBe(near.corner);
    const far = nightAt(0.5);
    expect(far.centre).toBe(far.corner);
    expect(far.corner).not.toBe("#ffffff");
  });
});

describe("the rain", () => {
  function rainAt(w: number, h: number, t: number, sprites: boolean): Surface {
    const screen = surface(w, h);
    screen.ctx.fillStyle = "#335577";
    screen.ctx.fillRect(0, 0, w, h);
    drawWeather(screen.ctx, {
      season: "rain",
      level: 1,
      t,
      w,
      h,
      night: 1,
      ...(sprites ? { make: surface } : {}),
    });
    return screen;
  }

  it.each<[string, number, number, number]>([
    ["a wide screen", 640, 390, 0],
    ["a screen whose drops wrap at its edges", 200, 120, 1.7],
    ["a screen of odd size", 201, 121, 3.25],
    ["a screen after a long time", 320, 200, 977.5],
  ])(
    "drawn as pairs of drops copied from a sprite, looks as when every drop is a fill: %s",
    (_, w, h, t) => {
      const copied = pixels(rainAt(w, h, t, true));
      const filled = pixels(rainAt(w, h, t, false));
      expect(Buffer.from(copied).equals(Buffer.from(filled))).toBe(true);
      // The drops are there: pixels lighter than the veiled ground, about 24 for each drop and twin.
      const sums: number[] = [];
      for (let i = 0; i < copied.length; i += 4)
        sums.push((copied[i] as number) + (copied[i + 1] as number) + (copied[i + 2] as number));
      const ground = sums.reduce((a, b) => Math.min(a, b));
      const lit = sums.filter((v) => v > ground).length;
      const drops = particleCount("rain", 1, w / 2, h / 2);
      expect(lit).toBeGreaterThan(drops * 24 * 0.5);
      expect(lit).toBeLessThanOrEqual(drops * 24);
    },
  );
});
