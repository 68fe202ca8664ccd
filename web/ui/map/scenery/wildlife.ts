import { Tile } from "../types";
import type { GameMap, Point } from "../types";
import { OUTLINE } from "./palette";
import { Painter } from "./painter";
import type { Ctx } from "./painter";

const T = 16;
/** Distances from land are counted this far; farther water reads as FAR. */
const FAR = 10;

/**
 * For every tile, the steps (through the eight neighbours) from the nearest tile that is not
 * water: 0 on land and bridges, at most FAR out at sea.
 */
export function waterDistance(m: GameMap): Uint8Array {
  const d = new Uint8Array(m.w * m.h).fill(FAR);
  const queue = new Int32Array(m.w * m.h);
  let head = 0;
  let tail = 0;
  for (let i = 0; i < m.w * m.h; i++) {
    if (m.ground[i] !== Tile.Water) {
      d[i] = 0;
      queue[tail++] = i;
    }
  }
  while (head < tail) {
    const i = queue[head++] as number;
    const x = i % m.w;
    const y = (i - x) / m.w;
    const next = (d[i] as number) + 1;
    if (next >= FAR) continue;
    for (let dy = -1; dy <= 1; dy++) {
      for (let dx = -1; dx <= 1; dx++) {
        const nx = x + dx;
        const ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= m.w || ny >= m.h) continue;
        const j = ny * m.w + nx;
        if ((d[j] as number) <= next) continue;
        d[j] = next;
        queue[tail++] = j;
      }
    }
  }
  return d;
}

/** Where a fin circles: below or above a world's first bridge with open water by it. */
export function finSpots(m: GameMap): Point[] {
  const areas = m.regions.length > 0 ? m.regions : [{ x: 0, y: 0, w: m.w, h: m.h }];
  const spots: Point[] = [];
  const water = (x: number, y: number) =>
    x >= 0 && y >= 0 && x < m.w && y < m.h && m.ground[y * m.w + x] === Tile.Water;
  for (const r of areas) {
    const seen = new Set<number>();
    let found: Point | undefined;
    for (let y = r.y; y < r.y + r.h && !found; y++) {
      for (let x = r.x; x < r.x + r.w && !found; x++) {
        const i = y * m.w + x;
        if (m.ground[i] !== Tile.Bridge || seen.has(i)) continue;
        // The group of bridge tiles joined to this one, and its box.
        const stack = [i];
        seen.add(i);
        let [minX, maxX, minY, maxY] = [x, x, y, y];
        while (stack.length > 0) {
          const j = stack.pop() as number;
          const jx = j % m.w;
          const jy = (j - jx) / m.w;
          [minX, maxX, minY, maxY] = [
            Math.min(minX, jx),
            Math.max(maxX, jx),
            Math.min(minY, jy),
            Math.max(maxY, jy),
          ];
          for (const k of [j - 1, j + 1, j - m.w, j + m.w]) {
            if (k < 0 || k >= m.w * m.h || seen.has(k) || m.ground[k] !== Tile.Bridge) continue;
            seen.add(k);
            stack.push(k);
          }
        }
        const cx = Math.floor((minX + maxX) / 2);
        for (let d = 3; d <= 9 && !found; d++) {
          for (const cy of [maxY + d, minY - d]) {
            let open = true;
            for (let yy = cy - 1; yy <= cy + 1 && open; yy++) {
              for (let xx = cx - 2; xx <= cx + 2 && open; xx++) open = water(xx, yy);
            }
            if (open) {
              found = { x: cx, y: cy };
              break;
            }
          }
        }
      }
    }
    if (found) spots.push(found);
  }
  return spots;
}

interface Leap {
  readonly kind: "fish" | "dolphin";
  readonly x: number;
  readonly y: number;
  readonly dir: 1 | -1;
  /** Seconds until it starts, then seconds into it. */
  t: number;
}

interface Whale {
  readonly kind: "orca" | "humpback";
  readonly x: number;
  readonly y: number;
  readonly dir: 1 | -1;
  t: number;
}

const LEAP_S = 0.9;
const WHALE_S = 7.5;

/** Tiles of the view, for spawning only where the learner looks. */
export interface TileView {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

/** The life of the sea: leaping fish and dolphins, whales, and the fins by the bridges. */
export class Wildlife {
  private readonly distance: Uint8Array;
  private readonly fins: Point[];
  private leaps: Leap[] = [];
  private whales: Whale[] = [];
  private nextFish: number;
  private nextDolphins: number;
  private nextWhale: number;
  private clock = 0;

  constructor(
    private readonly m: GameMap,
    private readonly random: () => number,
  ) {
    this.distance = waterDistance(m);
    this.fins = finSpots(m);
    this.nextFish = this.between(0.5, 1.8);
    this.nextDolphins = this.between(5, 11);
    this.nextWhale = this.between(7, 15);
  }

  private between(a: number, b: number): number {
    return a + this.random() * (b - a);
  }

  /** A random water tile of the view whose distance from land passes the test. */
  private spot(view: TileView, ok: (distance: number) => boolean): Point | undefined {
    const spots: Point[] = [];
    for (let y = Math.max(0, view.y); y < Math.min(this.m.h, view.y + view.h); y++) {
      for (let x = Math.max(0, view.x); x < Math.min(this.m.w, view.x + view.w); x++) {
        if (ok(this.distance[y * this.m.w + x] as number)) spots.push({ x, y });
      }
    }
    return spots.length === 0 ? undefined : spots[Math.floor(this.random() * spots.length)];
  }

  get active(): { leaps: number; whales: number } {
    return { leaps: this.leaps.length, whales: this.whales.length };
  }

  update(dt: number, view: TileView, reducedMotion: boolean): void {
    if (reducedMotion) {
      this.leaps = [];
      this.whales = [];
      return;
    }
    this.clock += dt;
    for (const l of this.leaps) l.t += dt;
    for (const w of this.whales) w.t += dt;
    this.leaps = this.leaps.filter((l) => l.t < LEAP_S);
    this.whales = this.whales.filter((w) => w.t < WHALE_S);
    const dir = (): 1 | -1 => (this.random() < 0.5 ? -1 : 1);
    if ((this.nextFish -= dt) <= 0) {
      this.nextFish = this.between(0.5, 1.8);
      const s = this.spot(view, (d) => d >= 3);
      if (s) this.leaps.push({ kind: "fish", x: s.x * T + 8, y: s.y * T + 8, dir: dir(), t: 0 });
    }
    if ((this.nextDolphins -= dt) <= 0) {
      this.nextDolphins = this.between(5, 11);
      const s = this.spot(view, (d) => d === 2 || d === 3);
      if (s) {
        const d = dir();
        const count = this.random() < 0.5 ? 2 : 3;
        for (let i = 0; i < count; i++) {
          this.leaps.push({
            kind: "dolphin",
            x: s.x * T + 8 - d * i * 15,
            y: s.y * T + 8 + (i % 2) * 5,
            dir: d,
            t: -i * 0.28,
          });
        }
      }
    }
    if ((this.nextWhale -= dt) <= 0) {
      this.nextWhale = this.between(7, 15);
      const s = this.whales.length < 2 ? this.spot(view, (d) => d >= 6 && d <= 9) : undefined;
      if (s)
        this.whales.push({
          kind: this.random() < 0.5 ? "orca" : "humpback",
          x: s.x * T,
          y: s.y * T,
          dir: dir(),
          t: 0,
        });
    }
  }

  draw(g: Ctx): void {
    const p = new Painter(g);
    for (const l of this.leaps) {
      if (l.t < 0) continue;
      const f = l.t / LEAP_S;
      const reach = l.kind === "fish" ? 9 : 15;
      const height = l.kind === "fish" ? 11 : 15;
      const x = l.x + l.dir * reach * (2 * f - 1);
      const y = l.y - Math.sin(Math.PI * f) * height;
      if (f < 0.12 || f > 0.88)
        p.rect(l.x + l.dir * reach * (f < 0.5 ? -1 : 1) - 3, l.y - 1, 6, 2, "#d8ecff");
      if (l.kind === "fish") p.box(x - 3, y - 2, 6, 4, "#ff9a3a");
      else {
        p.box(x - 7, y - 3, 14, 6, "#7a8aa0");
        p.rect(x - 5, y + 1, 10, 1, "#c8d0e0");
        p.rect(x - 1, y - 5, 3, 2, OUTLINE);
      }
    }
    for (const w of this.whales) {
      const x = w.x + w.dir * 7 * w.t;
      const surfacing = Math.min(1, w.t);
      const diving = Math.max(0, Math.min(1, w.t - (WHALE_S - 2.8)));
      const show = Math.max(0, surfacing - diving);
      if (show <= 0) continue;
      const alpha = g.globalAlpha;
      g.globalAlpha = alpha * show;
      const body = w.kind === "orca" ? "#1a1a22" : "#4a5a6a";
      p.box(x - 16, w.y - 4, 32, 8, body);
      if (w.kind === "orca") p.rect(x + w.dir * 6, w.y - 2, 4, 2, "#ffffff");
      p.rect(x - w.dir * 18, w.y + 1, 6, 1, "#d8ecff");
      if (Math.floor(w.t * 2) % 4 === 1) p.rect(x + w.dir * 8, w.y - 12, 2, 7, "#d8ecff");
      g.globalAlpha = alpha;
    }
    for (const s of this.fins) {
      const a = this.clock * 0.55;
      const x = s.x * T + 8 + Math.cos(a) * 1.7 * T;
      const y = s.y * T + 8 + Math.sin(a) * 0.8 * T;
      p.rect(x - 4, y + 1, 8, 1, "#d8ecff");
      for (let i = 0; i < 5; i++) p.rect(x - i / 2, y - 5 + i, 1 + i, 1, "#2a2e3a");
    }
  }
}
