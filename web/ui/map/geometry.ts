import { SEEDS, hash2d } from "./hash";
import { decoKind } from "./generate";
import { TILE_NAMES, Tile } from "./types";
import type { Building, GameMap, Place, Point, Region } from "./types";

export const TILE_PX = 16;

/** How far above its footprint a building's drawing reaches, in tiles; 0 for kinds not listed. */
const TALL_SHOPS = [
  "cafe",
  "market",
  "hotel",
  "school",
  "library",
  "port",
  "customs",
  "station",
  "restaurant",
  "pharmacy",
  "pub",
  "clothesshop",
  "townhall",
  "musichouse",
  "toyshop",
  "bakery",
  "clockhouse",
  "healer",
  "inn",
  "cornershop",
  "chippy",
  "bnb",
  "chemist",
  "tearoom",
  "tube",
  "rental",
  "diner",
  "beachhotel",
  "pizza",
  "kmarket",
  "bbq",
  "karaoke",
  "spa",
  "kpop",
  "subway",
  "studio",
  "cinema",
  "surfshack",
];
export const SPRITE_HEIGHT: Readonly<Record<string, number>> = {
  ...Object.fromEntries(TALL_SHOPS.map((kind) => [kind, 1.5])),
  home: 2.7,
  house: 1.3,
  barn: 2.9,
  cow: 0.4,
  horse: 0.9,
  scarecrow: 1.7,
  treehouse: 3.6,
  playground: 1.9,
  cozyhouse: 3.9,
  shipwreck: 4.5,
  mushroom: 2.2,
  tent: 3.5,
  wizard: 6,
  balloon: 4.9,
  gatehouse: 1.8,
  dragon: 0.4,
  signpost: 1,
  cauldron: 0.6,
  pylon: 5.4,
  terrace: 1.3,
  fortress: 0.6,
  palace: 0.6,
  museum: 1.2,
  lighthouse: 2.6,
  boat: 1.6,
  airport: 2.8,
  clocktower: 4.4,
  wheel: 7,
  arena: 1.6,
  castle: 3.4,
  coaster: 2.2,
  rocket: 4,
  tower: 5,
  lifeguard: 1,
  umbrella: 0.8,
  kpalace: 2.6,
  hanok: 1.4,
  ntower: 6.5,
  pagoda: 4.6,
  foodtent: 1.2,
  hillhouse: 0.4,
  harubang: 0.3,
  gas: 1.2,
  motel: 2.4,
  ranger: 1.3,
  theater: 1.6,
  westend: 1.6,
  taxi: 0.5,
  hotdog: 1.4,
  statue: 4,
  mesa: 1,
  hillsign: 1,
  phonebox: 0.9,
  postbox: 0.4,
  lamp: 1.3,
  busstop: 1,
};

export function spriteHeight(kind: string): number {
  return Object.hasOwn(SPRITE_HEIGHT, kind) ? (SPRITE_HEIGHT[kind] as number) : 0;
}

function index(map: GameMap, x: number, y: number): number {
  return y * map.w + x;
}

export function inside(map: GameMap, x: number, y: number): boolean {
  return Number.isInteger(x) && Number.isInteger(y) && x >= 0 && y >= 0 && x < map.w && y < map.h;
}

/** A tile's ground; outside the map is water. */
export function groundAt(map: GameMap, x: number, y: number): number {
  return inside(map, x, y) ? (map.ground[index(map, x, y)] as number) : Tile.Water;
}

/** Inside the map, not water and not blocked. */
export function isWalkable(map: GameMap, x: number, y: number): boolean {
  return (
    inside(map, x, y) &&
    map.ground[index(map, x, y)] !== Tile.Water &&
    map.blocked[index(map, x, y)] === 0
  );
}

/** Walkable and a road: where cars and the bus may stand. */
export function isDrivable(map: GameMap, x: number, y: number): boolean {
  const g = groundAt(map, x, y);
  return isWalkable(map, x, y) && (g === Tile.Path || g === Tile.Bridge);
}

export interface Thing {
  /** A building kind, a decoration, "river", or the ground's name. */
  readonly kind: string;
  readonly building?: Building;
  /** Picks one of the thing's sentences, the same one every time. */
  readonly seed: number;
}

/** What stands at a point given in tiles (fractional), for clicks and the word card. */
export function thingAt(map: GameMap, x: number, y: number): Thing {
  const seen = new Map<string, number>();
  for (const b of map.buildings) {
    const n = seen.get(b.kind) ?? 0;
    seen.set(b.kind, n + 1);
    if (x >= b.x && x < b.x + b.w && y >= b.y - spriteHeight(b.kind) && y < b.y + b.h) {
      return { kind: b.kind, building: b, seed: n };
    }
  }
  const tx = Math.floor(x);
  const ty = Math.floor(y);
  for (const row of [ty, ty + 1]) {
    if (!inside(map, tx, row)) continue;
    const kind = decoKind(map.deco[index(map, tx, row)] as number);
    if (kind === undefined || (kind === "flower" && row !== ty)) continue;
    return { kind, seed: index(map, tx, row) };
  }
  const seed = Math.floor(hash2d(tx, ty, SEEDS.groundThing) * 1000);
  if (inside(map, tx, ty) && map.river[index(map, tx, ty)] === 1) return { kind: "river", seed };
  return { kind: TILE_NAMES[groundAt(map, tx, ty)] as string, seed };
}

function distance(a: Point, b: Point): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

/** The nearest place within `radius` tiles of a point. */
export function placeNear(map: GameMap, point: Point, radius: number): Place | undefined {
  let best: Place | undefined;
  let bestDistance = radius;
  for (const p of map.places) {
    const d = distance(p, point);
    if (d <= bestDistance && (best === undefined || d < bestDistance)) {
      best = p;
      bestDistance = d;
    }
  }
  return best;
}

/** The place a building's door leads to: the nearest place to its doorstep. */
export function doorOf(map: GameMap, b: Building): Place | undefined {
  return placeNear(map, { x: b.x + b.w / 2, y: b.y + b.h + 0.5 }, 1.6);
}

export function inRegion(r: Region, x: number, y: number): boolean {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

export function regionAt(atlas: GameMap, x: number, y: number): Region | undefined {
  return atlas.regions.find((r) => inRegion(r, x, y));
}

export function regionById(atlas: GameMap, id: string): Region | undefined {
  return atlas.regions.find((r) => r.id === id);
}

function tileOf(p: Point): Point {
  return { x: Math.floor(p.x), y: Math.floor(p.y) };
}

/** The places of one world of the atlas. */
export function placesIn(atlas: GameMap, r: Region): Place[] {
  return atlas.places.filter((p) => inRegion(r, p.x, p.y));
}

/**
 * Where a learner stands on coming into a world: the port, else the airport, that the world
 * of departure also has; else the world's start.
 */
export function arrivalPoint(atlas: GameMap, to: string, from?: string): Point {
  const dest = regionById(atlas, to);
  if (dest === undefined) return tileOf(atlas.start);
  const origin = from === undefined ? undefined : regionById(atlas, from);
  if (origin !== undefined) {
    const here = placesIn(atlas, dest);
    const there = new Set(placesIn(atlas, origin).map((p) => p.id));
    for (const id of ["port", "airport"]) {
      const p = here.find((place) => place.id === id);
      if (p !== undefined && there.has(id)) return tileOf(p);
    }
  }
  return tileOf(dest.start);
}

export type VehicleKind = "bike" | "tractor" | "car" | "bus";

export interface Ride {
  readonly kind: VehicleKind;
  /** Map pixels of its base. */
  readonly x: number;
  readonly y: number;
  readonly facing: "left" | "right" | "up" | "down";
  readonly region: string;
}

/** The vehicle a world lends its visitors. */
export const WORLD_RIDE: Readonly<Record<string, VehicleKind>> = {
  w0: "bike",
  w1: "tractor",
  w2: "bike",
};

/** Rides parked in a world besides its own, at tiles of that world. */
export const EXTRA_RIDES: Readonly<
  Record<string, readonly { kind: VehicleKind; x: number; y: number }[]>
> = {
  w0: [{ kind: "bike", x: 86, y: 49 }],
  w3: [{ kind: "bus", x: 29, y: 33 }],
};

const RIDE_BOX = { left: 6, right: 6, up: 5 } as const;

/** A car's box at a pixel point lies on walkable road everywhere. */
export function carMayStand(map: GameMap, px: number, py: number): boolean {
  const left = Math.floor((px - RIDE_BOX.left) / TILE_PX);
  const right = Math.floor((px + RIDE_BOX.right - 1e-6) / TILE_PX);
  const top = Math.floor((py - RIDE_BOX.up) / TILE_PX);
  const bottom = Math.floor((py - 1e-6) / TILE_PX);
  for (const [x, y] of [
    [left, top],
    [right, top],
    [left, bottom],
    [right, bottom],
  ] as const) {
    if (!isDrivable(map, x, y)) return false;
  }
  return true;
}

/** The base point of a vehicle standing on a tile. */
export function rideSpot(x: number, y: number): Point {
  return { x: x * TILE_PX + 8, y: y * TILE_PX + 14 };
}

const OWN_RIDE_SEARCH = 6;
const OWN_RIDE_MIN_DISTANCE = 2.5;

/** The rides of one world: its own near the start, and the extra ones where they fit. */
export function ridesOf(atlas: GameMap, r: Region): Ride[] {
  const rides: Ride[] = [];
  const start = tileOf(r.start);
  let best: Point | undefined;
  let bestDistance = Infinity;
  for (let y = start.y - OWN_RIDE_SEARCH; y <= start.y + OWN_RIDE_SEARCH; y++) {
    for (let x = start.x - OWN_RIDE_SEARCH; x <= start.x + OWN_RIDE_SEARCH; x++) {
      const d = Math.hypot(x - start.x, y - start.y);
      if (d < OWN_RIDE_MIN_DISTANCE || d >= bestDistance) continue;
      const spot = rideSpot(x, y);
      if (!carMayStand(atlas, spot.x, spot.y)) continue;
      best = { x, y };
      bestDistance = d;
    }
  }
  if (best !== undefined) {
    const spot = rideSpot(best.x, best.y);
    rides.push({ kind: WORLD_RIDE[r.id] ?? "car", ...spot, facing: "right", region: r.id });
  }
  for (const extra of EXTRA_RIDES[r.id] ?? []) {
    const spot = rideSpot(extra.x + r.x, extra.y + r.y);
    if (carMayStand(atlas, spot.x, spot.y))
      rides.push({ kind: extra.kind, ...spot, facing: "right", region: r.id });
  }
  return rides;
}

export interface Trip {
  readonly kind: "boat" | "plane";
  readonly from: Point;
  readonly to: Point;
  /** Seconds. */
  readonly duration: number;
  /** Radians, of the whole trip. */
  readonly heading: number;
}

const TRIP_SPEED = { boat: 70, plane: 300 } as const;
const TRIP_MIN_SECONDS = 2.5;

function vehicleIn(atlas: GameMap, kind: string, r: Region): Building | undefined {
  return atlas.buildings.find((b) => b.kind === kind && inRegion(r, b.x, b.y));
}

/** A voyage from one world's boat (or plane) to another's; none when either world has none. */
export function tripOf(
  atlas: GameMap,
  kind: "boat" | "plane",
  from: string,
  to: string,
): Trip | undefined {
  const origin = regionById(atlas, from);
  const dest = regionById(atlas, to);
  if (origin === undefined || dest === undefined) return undefined;
  const a = vehicleIn(atlas, kind, origin);
  const b = vehicleIn(atlas, kind, dest);
  if (a === undefined || b === undefined) return undefined;
  const start = { x: a.x * TILE_PX, y: a.y * TILE_PX };
  const end = { x: b.x * TILE_PX, y: b.y * TILE_PX };
  const length = distance(start, end);
  return {
    kind,
    from: start,
    to: end,
    duration: Math.max(TRIP_MIN_SECONDS, length / TRIP_SPEED[kind]),
    heading: Math.atan2(end.y - start.y, end.x - start.x),
  };
}

/** Where a trip is after `t` seconds: it eases in and out and is done at its end. */
export function tripAt(trip: Trip, t: number): { x: number; y: number; done: boolean } {
  const f = Math.min(1, Math.max(0, t / trip.duration));
  const e = f * f * (3 - 2 * f);
  return {
    x: trip.from.x + (trip.to.x - trip.from.x) * e,
    y: trip.from.y + (trip.to.y - trip.from.y) * e,
    done: f >= 1,
  };
}

const STEPS: readonly (readonly [number, number])[] = [
  [1, 0],
  [-1, 0],
  [0, 1],
  [0, -1],
];

/** Breadth-first distances from a tile over walkable tiles; -1 where it can not be reached. */
export function reachFrom(map: GameMap, from: Point): { readonly cameFrom: Int32Array } {
  const cameFrom = new Int32Array(map.w * map.h).fill(-1);
  if (!isWalkable(map, from.x, from.y)) return { cameFrom };
  const start = index(map, from.x, from.y);
  cameFrom[start] = start;
  const queue = new Int32Array(map.w * map.h);
  let head = 0;
  let tail = 0;
  queue[tail++] = start;
  while (head < tail) {
    const i = queue[head++] as number;
    const x = i % map.w;
    const y = (i - x) / map.w;
    for (const [dx, dy] of STEPS) {
      const nx = x + dx;
      const ny = y + dy;
      if (!isWalkable(map, nx, ny)) continue;
      const j = index(map, nx, ny);
      if (cameFrom[j] !== -1) continue;
      cameFrom[j] = i;
      queue[tail++] = j;
    }
  }
  return { cameFrom };
}

/** The tiles from one tile to another on foot, both ends included; undefined when out of reach. */
export function findPath(map: GameMap, from: Point, to: Point): Point[] | undefined {
  if (!isWalkable(map, from.x, from.y) || !isWalkable(map, to.x, to.y)) return undefined;
  const { cameFrom } = reachFrom(map, from);
  let i = index(map, to.x, to.y);
  if (cameFrom[i] === -1) return undefined;
  const path: Point[] = [];
  for (;;) {
    const x = i % map.w;
    path.push({ x, y: (i - x) / map.w });
    const prev = cameFrom[i] as number;
    if (prev === i) break;
    i = prev;
  }
  return path.reverse();
}

const BOARDING_REACH = 7;

/** The tile to walk to before boarding a vehicle: the reachable one nearest to its middle. */
export function boardingTile(atlas: GameMap, vehicle: Building, player: Point): Point | undefined {
  const centre = { x: vehicle.x + vehicle.w / 2, y: vehicle.y + vehicle.h / 2 };
  return nearestReachable(atlas, player, centre, BOARDING_REACH);
}

/**
 * The walkable tile that can be reached on foot from `from` and lies nearest to `point` (tile
 * units, fractional), looking no farther than `reach` tiles from it; undefined when none does.
 */
export function nearestReachable(
  atlas: GameMap,
  from: Point,
  point: Point,
  reach: number,
): Point | undefined {
  const { cameFrom } = reachFrom(atlas, from);
  let best: Point | undefined;
  let bestDistance = Infinity;
  const cx = Math.floor(point.x);
  const cy = Math.floor(point.y);
  for (let y = cy - reach; y <= cy + reach; y++) {
    for (let x = cx - reach; x <= cx + reach; x++) {
      if (!isWalkable(atlas, x, y) || cameFrom[index(atlas, x, y)] === -1) continue;
      const d = Math.hypot(x + 0.5 - point.x, y + 0.5 - point.y);
      if (d < bestDistance) {
        best = { x, y };
        bestDistance = d;
      }
    }
  }
  return best;
}
