import { buildAtlas } from "./atlas";
import {
  arrivalPoint,
  boardingTile,
  carMayStand,
  doorOf,
  findPath,
  isWalkable,
  nearestReachable,
  placeNear,
  regionAt,
  regionById,
  ridesOf,
  thingAt,
  TILE_PX,
  tripAt,
  tripOf,
} from "./geometry";
import type { Ride, Trip, VehicleKind } from "./geometry";
import {
  anchoredCamera,
  centredCamera,
  clampCamera,
  clampZoom,
  DRAG_THRESHOLD_PX,
  easeCamera,
  easeZoom,
  FIND_ME_ZOOM,
  followingCamera,
  followPath,
  jumpLift,
  JUMP_S,
  MAX_FRAME_S,
  move,
  OUTSIDE_COLOUR,
  PLAYER_BOX,
  RestTimer,
  RIDE_BOX,
  RIDE_REACH_PX,
  RIDE_SPEED,
  RUN_FACTOR,
  RUN_SPEED,
  stepZoom,
  tileUnder,
  WALK_SPEED,
  wheelFactor,
  withinReach,
} from "./motion";
import type { Dir, Mover } from "./motion";
import {
  drawBoat,
  drawCharacter,
  drawMarker,
  drawPlane,
  drawPuff,
  drawRide,
  makePuff,
  stepPuff,
} from "./scenery/figures";
import type { MarkerKind, Puff } from "./scenery/figures";
import { labelSize, layoutLabels } from "./labels";
import type { PlacedLabel } from "./labels";
import { drawBuilding, frameOf } from "./scenery/buildings";
import { ChunkCache, CHUNK_AHEAD_PX, CHUNK_SPARE } from "./scenery/chunks";
import type { ChunkView } from "./scenery/chunks";
import { drawLayers, lampGlass, layerPlan } from "./scenery/layers";
import type { Layers, MakeSurface } from "./scenery/layers";
import { drawNight, lampLight, LIGHT_RADIUS } from "./scenery/night";
import type { Light } from "./scenery/night";
import type { PlaceState } from "./scenery/palette";
import { Painter } from "./scenery/painter";
import type { Ctx } from "./scenery/painter";
import type { Season } from "./scenery/season";
import { silhouetteOf } from "./scenery/silhouette";
import type { Silhouette } from "./scenery/silhouette";
import { SpriteSheet } from "./scenery/sheet";
import { drawWeather } from "./scenery/weather";
import { Wildlife } from "./scenery/wildlife";
import type { Building, GameMap, Look, Point } from "./types";
import type { WindowRect } from "./scenery/buildings";

/** What the map shows for one place id. */
export interface PlaceInfo {
  readonly state: PlaceState;
  readonly label: string;
  readonly mark?: MarkerKind;
  readonly stars: number;
}

/** A thing clicked on the map, for the word card: its kind, seed and where on the screen. */
export interface PickedWord {
  readonly kind: string;
  readonly seed: number;
  readonly screen: Point;
}

export interface MapCallbacks {
  near(id: string | undefined): void;
  rest(resting: boolean): void;
  enter(id: string): void;
  pick(id: string, word: PickedWord | undefined): void;
  inspect(word: PickedWord | undefined): void;
  walk(worldId: string): void;
  arrive(worldId: string): void;
  /** The touch ride button: "in" with a ride within reach, "out" while driving, else none. */
  rideButton?(state: "in" | "out" | undefined): void;
}

export interface Voyage {
  readonly kind: "boat" | "plane";
  readonly from: string;
  readonly to: string;
}

/** The saved place of the player ("spot") and of the rides ("rides"). */
export interface SpotState {
  readonly x: number;
  readonly y: number;
  readonly dir: Dir;
}
export interface RidesState {
  readonly cars: readonly { x: number; y: number; dir: Dir }[];
  readonly driving: number | null;
}

interface RideNow {
  kind: VehicleKind;
  x: number;
  y: number;
  dir: Dir;
  driven: number;
}

/** What outlives one showing of the map within the page. */
interface Memory {
  atlas?: GameMap;
  player?: Mover;
  rides?: RideNow[];
  driving: number | null;
  zoom: number;
  placedAtLevel: boolean;
  /** The parts of the layers of the last season shown, kept for the next showing. */
  chunks?: ChunkCache;
}
const memory: Memory = { driving: null, zoom: 1, placedAtLevel: false };

/**
 * The layers of the atlas for a season. The map view draws only the parts it shows, so the whole
 * images (two canvases of the atlas's full size) are drawn only when first asked for, and not kept
 * here: this works out what every part is drawn from, a step at a time.
 */
export async function prepareLayers(season: Season, make: MakeSurface): Promise<Layers> {
  const atlas = sharedAtlas();
  await new Promise((done) => setTimeout(done, 0));
  const plan = layerPlan(atlas);
  let whole: Layers | undefined;
  const drawn = () => (whole ??= drawLayers(atlas, season, make));
  return {
    get ground() {
      return drawn().ground;
    },
    get upper() {
      return drawn().upper;
    },
    windows: plan.windows,
    lamps: plan.lamps,
  };
}

function chunksFor(season: Season, make: MakeSurface): ChunkCache {
  if (memory.chunks?.season !== season) {
    memory.chunks?.clear();
    memory.chunks = new ChunkCache(sharedAtlas(), season, make);
  }
  return memory.chunks;
}

/** The atlas, built once per page. */
export function sharedAtlas(): GameMap {
  memory.atlas ??= buildAtlas();
  return memory.atlas;
}

/** Puts the player at a level's place for the next showing of the map, on foot. */
export function placeAtLevel(levelId: string): void {
  const atlas = sharedAtlas();
  const place = atlas.places.find((p) => p.id === levelId);
  if (place === undefined) return;
  const t = { x: Math.floor(place.x), y: Math.floor(place.y) };
  const tile = [t, { x: t.x, y: t.y + 1 }, { x: t.x, y: t.y + 2 }].find((c) =>
    isWalkable(atlas, c.x, c.y),
  );
  if (tile === undefined) return;
  memory.player = {
    x: tile.x * TILE_PX + 8,
    y: tile.y * TILE_PX + 10,
    dir: "down",
    moving: false,
    walked: 0,
  };
  memory.driving = null;
  memory.placedAtLevel = true;
}

/**
 * Forgets the player's and the rides' places, so that the next showing of the map restores them
 * from the stored documents (which sync has just brought from another device).
 */
export function forgetPlace(): void {
  memory.player = undefined;
  memory.rides = undefined;
  memory.driving = null;
}

/** Forgets what the page remembered (for tests and a new account). */
export function resetMapMemory(): void {
  memory.chunks?.clear();
  memory.chunks = undefined;
  memory.player = undefined;
  memory.rides = undefined;
  memory.driving = null;
  memory.zoom = 1;
  memory.placedAtLevel = false;
}

const KEY_DIRS: Readonly<Record<string, readonly [number, number]>> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
  KeyA: [-1, 0],
  KeyD: [1, 0],
  KeyW: [0, -1],
  KeyS: [0, 1],
};

const RIDE_FOOTING: Readonly<Record<VehicleKind, "road" | "foot">> = {
  car: "road",
  bus: "road",
  bike: "foot",
  tractor: "foot",
};

export interface MapViewOptions {
  readonly callbacks: MapCallbacks;
  readonly makeSurface: MakeSurface;
  readonly world: string;
  readonly season: Season;
  readonly look: Look;
  readonly nightLevel: () => number;
  readonly reducedMotion: boolean;
  readonly random?: () => number;
  readonly saved?: { spot?: SpotState; rides?: RidesState };
  readonly save?: (spot: SpotState, rides: RidesState) => void;
}

/** How long the focus outline takes to fade in or out. */
const FOCUS_FADE_S = 0.2;
/** How much of the night's darkness the focused thing's own shape sheds. */
const FOCUS_NIGHT_LIGHT = 0.14;
/** How far around a walking goal that can not be stood on the view looks for a tile that can. */
const WALK_TO_REACH = 3;

/**
 * The world map: one canvas over the atlas, the player walking, driving and sailing on it, a
 * camera that follows, and the places that lead into the course.
 */
export class MapView {
  readonly atlas: GameMap;
  /** The layers' parts of the season shown, and of the next season while its parts are drawn. */
  private chunks: ChunkCache;
  private nextChunks: ChunkCache | undefined;
  private readonly chunkView = { x: 0, y: 0, zoom: 1, w: 1, h: 1 };
  /** The map pixels the frame shows, left, top, right and bottom: what lies beyond is not drawn. */
  private readonly shown = { x0: 0, y0: 0, x1: 0, y1: 0 };
  /** The lights that stand still (lamps and places), then the player's, which moves. */
  private readonly lightList: Light[];
  private readonly playerLight = { x: 0, y: 0, r: LIGHT_RADIUS.player };
  private readonly lampGlasses: readonly WindowRect[];
  private readonly windows: readonly WindowRect[];
  private season: Season;
  private player: Mover;
  private rides: RideNow[];
  private driving: number | null;
  private zoom: number;
  private targetZoom: number;
  private camera: Point = { x: 0, y: 0 };
  private manualCamera: Point | undefined;
  private centring = true;
  private firstFrame = true;
  private anchor: Point | undefined;
  private path: Point[] = [];
  private jumpT = -1;
  private readonly held = new Set<string>();
  private running = false;
  private stick: Point = { x: 0, y: 0 };
  private touchRun = false;
  private touchScreen = false;
  private rideState: "in" | "out" | undefined;
  private world: string;
  private lastWorldSeen: string | undefined;
  private reportedWalk: string | undefined;
  private voyage: Voyage | undefined;
  private trip: Trip | undefined;
  private tripT = 0;
  private boarding = false;
  private near: string | undefined;
  private readonly rest = new RestTimer();
  private places = new Map<string, PlaceInfo>();
  private look: Look;
  private lastFrame: number | undefined;
  private puffs: Puff[] = [];
  private puffClock = 0;
  private readonly wildlife: Wildlife;
  private readonly random: () => number;
  private pointer: { start: Point; last: Point; dragging: boolean } | undefined;
  private screen = { w: 1, h: 1 };
  private mask: ReturnType<MakeSurface> | undefined;
  private clock = 0;
  private lastSaved = "";
  /** The thing outlined (it trails what is within reach while it fades), and how far it is faded in. */
  private focus: string | undefined;
  private focusFade = 0;
  private readonly silhouettes = new Map<string, Silhouette>();
  /** The building outlined for a place id (none when the place has no building of its own). */
  private readonly focusBuildings = new Map<string, Building | undefined>();
  /** Label widths by size and text: measuring text is slow and the labels rarely change. */
  private readonly labelWidths = new Map<string, number>();
  /**
   * Each label drawn once with its shadow, then copied: drawing text every frame is slow. They
   * are kept on one sheet; one too large for it keeps a canvas of its own.
   */
  private readonly labelSheet: SpriteSheet;
  private readonly labelSprites = new Map<string, ReturnType<MakeSurface>>();

  constructor(private readonly options: MapViewOptions) {
    this.atlas = sharedAtlas();
    this.random = options.random ?? Math.random;
    this.season = options.season;
    this.chunks = chunksFor(this.season, options.makeSurface);
    this.labelSheet = new SpriteSheet(options.makeSurface);
    const plan = layerPlan(this.atlas);
    this.windows = plan.windows;
    this.lampGlasses = plan.lamps.map(lampGlass);
    this.lightList = [
      ...plan.lamps.map(lampLight),
      ...this.atlas.places.map((p) => ({
        x: p.x * TILE_PX,
        y: p.y * TILE_PX,
        r: LIGHT_RADIUS.place,
      })),
      this.playerLight,
    ];
    this.look = options.look;
    this.world = options.world;
    this.zoom = memory.zoom;
    this.targetZoom = memory.zoom;
    this.wildlife = new Wildlife(this.atlas, this.random);
    const region = regionById(this.atlas, options.world) ?? this.atlas.regions[0];
    const start = region?.start ?? this.atlas.start;
    this.player = memory.player ?? {
      x: start.x * TILE_PX,
      y: start.y * TILE_PX,
      dir: "down",
      moving: false,
      walked: 0,
    };
    this.rides =
      memory.rides ??
      this.atlas.regions
        .flatMap((r) => ridesOf(this.atlas, r))
        .map((r: Ride) => ({ ...r, dir: r.facing, driven: 0 }));
    this.driving = memory.driving;
    if (!memory.placedAtLevel && memory.player === undefined) this.applySaved(options.saved);
    else if (!memory.placedAtLevel && options.saved?.rides) this.applyRides(options.saved.rides);
    memory.placedAtLevel = false;
    this.lastWorldSeen = options.world;
    // Widths measured in the fallback face are wrong once the pixel font has come.
    if (typeof document !== "undefined")
      void document.fonts?.ready.then(() => {
        this.labelWidths.clear();
        this.labelSheet.clear();
        this.labelSprites.clear();
      });
  }

  /** A saved position counts only on a walkable tile; saved rides only when they all fit. */
  applySaved(saved: { spot?: SpotState; rides?: RidesState } | undefined): void {
    const spot = saved?.spot;
    if (spot !== undefined && Number.isFinite(spot.x) && Number.isFinite(spot.y)) {
      const t = tileUnder(spot.x, spot.y);
      if (isWalkable(this.atlas, t.x, t.y))
        this.player = { ...this.player, x: spot.x, y: spot.y, dir: spot.dir };
    }
    if (saved?.rides) this.applyRides(saved.rides);
  }

  /** A place from another device, taken over on show without being saved back as a change here. */
  takeOver(saved: { spot?: SpotState; rides?: RidesState }): void {
    // A voyage on show here ends where it ends; the next save tells the other devices.
    if (this.trip !== undefined) return;
    this.path = [];
    this.applySaved(saved);
    memory.player = this.player;
    memory.rides = this.rides;
    memory.driving = this.driving;
    this.lastSaved = JSON.stringify(this.kept());
  }

  private applyRides(state: RidesState): void {
    if (state.cars.length !== this.rides.length) return;
    if (
      !state.cars.every(
        (c) => Number.isFinite(c.x) && Number.isFinite(c.y) && carMayStand(this.atlas, c.x, c.y),
      )
    ) {
      return;
    }
    this.rides = this.rides.map((r, i) => ({
      ...r,
      ...(state.cars[i] as { x: number; y: number; dir: Dir }),
    }));
    const d = state.driving;
    this.driving = d !== null && Number.isInteger(d) && d >= 0 && d < this.rides.length ? d : null;
    if (this.driving !== null) {
      const ride = this.rides[this.driving] as RideNow;
      this.player = { ...this.player, x: ride.x, y: ride.y, dir: ride.dir };
    }
  }

  // ----- What the screen tells the view -----

  setWorld(id: string): void {
    this.world = id;
  }

  setVoyage(v: Voyage | undefined): void {
    if (v === undefined || this.voyage !== undefined) return;
    this.voyage = v;
    this.startVoyage(v);
  }

  setPlaces(places: ReadonlyMap<string, PlaceInfo>): void {
    this.places = new Map(places);
  }

  setLook(look: Look): void {
    this.look = look;
  }

  /** A new season is drawn a part a frame; the old one shows until the screen's parts are ready. */
  setSeason(season: Season): void {
    if (season === this.season) return;
    this.season = season;
    this.nextChunks =
      season === this.chunks.season
        ? undefined
        : new ChunkCache(this.atlas, season, this.options.makeSurface);
  }

  resize(w: number, h: number): void {
    this.screen = { w: Math.max(1, w), h: Math.max(1, h) };
    this.mask = undefined;
  }

  get shownZoom(): number {
    return this.targetZoom;
  }

  get playerPosition(): Point & { dir: Dir } {
    return { x: this.player.x, y: this.player.y, dir: this.player.dir };
  }

  /** The map pixel at the screen's top-left and the zoom: where screen points land on the map. */
  get cameraView(): { x: number; y: number; zoom: number } {
    return { x: this.camera.x, y: this.camera.y, zoom: this.zoom };
  }

  get isDriving(): boolean {
    return this.driving !== null;
  }

  get nearId(): string | undefined {
    return this.near;
  }

  // ----- Input -----

  keyDown(code: string, shift: boolean): boolean {
    this.running = shift;
    if (KEY_DIRS[code] !== undefined) {
      this.held.add(code);
      return true;
    }
    if (code === "ShiftLeft" || code === "ShiftRight") return false;
    if (code === "Space") this.jump();
    else if (code === "KeyX") this.toggleRide();
    else if (code === "KeyF") this.findMe();
    else if (code === "Equal" || code === "NumpadAdd") this.zoomBy(1);
    else if (code === "Minus" || code === "NumpadSubtract") this.zoomBy(-1);
    else if (
      (code === "Enter" || code === "KeyE" || code === "NumpadEnter") &&
      this.near !== undefined
    ) {
      this.options.callbacks.enter(this.near);
    } else return false;
    return true;
  }

  keyUp(code: string, shift: boolean): void {
    this.running = shift;
    this.held.delete(code);
  }

  /** Losing the window's focus lets go of every key. */
  releaseKeys(): void {
    this.held.clear();
    this.running = false;
  }

  // ----- Touch -----

  /** The touch stick's direction (each axis in -1..1), or none when it is let go. */
  setStick(dir: Point | undefined): void {
    this.stick = dir ?? { x: 0, y: 0 };
  }

  /** The action button held long enough to run. */
  setTouchRun(running: boolean): void {
    this.touchRun = running;
  }

  /** On touch screens the rides' key hints are not drawn: the ride button stands in for X. */
  setTouchScreen(touch: boolean): void {
    this.touchScreen = touch;
  }

  /** A second finger came down: the press so far neither clicks nor drags. */
  pointerCancel(): void {
    this.pointer = undefined;
  }

  /** Zooms to a pinch's zoom, keeping the map point under the pinch's midpoint fixed. */
  zoomTo(zoom: number, anchor: Point): void {
    this.zoomAround(zoom / this.targetZoom, anchor);
  }

  zoomBy(direction: 1 | -1): void {
    this.targetZoom = clampZoom(stepZoom(this.targetZoom, direction));
    memory.zoom = this.targetZoom;
    this.anchor = undefined;
    this.manualCamera = undefined;
    this.centring = true;
  }

  /** Zooms by a factor around a screen point (the wheel with Control, a pinch). */
  zoomAround(factor: number, anchor: Point): void {
    const next = clampZoom(this.targetZoom * factor);
    this.manualCamera = anchoredCamera(this.manualCamera ?? this.camera, this.zoom, next, anchor);
    this.zoom = next;
    this.targetZoom = next;
    memory.zoom = next;
    this.anchor = anchor;
  }

  wheel(dx: number, dy: number, zoomKey: boolean, at: Point): void {
    if (zoomKey) {
      this.zoomAround(wheelFactor(dy), at);
      return;
    }
    const base = this.manualCamera ?? this.camera;
    this.manualCamera = { x: base.x + dx / this.zoom, y: base.y + dy / this.zoom };
  }

  findMe(): void {
    this.manualCamera = undefined;
    this.targetZoom = Math.max(FIND_ME_ZOOM, this.targetZoom);
    memory.zoom = this.targetZoom;
    this.centring = true;
  }

  jump(): void {
    const onBike = this.driving !== null && this.rides[this.driving]?.kind === "bike";
    if (this.jumpT < 0 && (this.driving === null || onBike)) this.jumpT = 0;
  }

  toggleRide(): void {
    if (this.driving !== null) {
      const ride = this.rides[this.driving] as RideNow;
      if (ride.dir === "up" || ride.dir === "down") ride.dir = "right";
      this.player = { ...this.player, x: ride.x, y: ride.y };
      this.driving = null;
    } else {
      const near = this.rideWithinReach();
      if (near === undefined) return;
      const i = this.rides.indexOf(near);
      this.driving = i;
      this.path = [];
    }
    this.save(true);
  }

  pointerDown(at: Point): void {
    this.pointer = { start: at, last: at, dragging: false };
  }

  pointerMove(at: Point): void {
    const p = this.pointer;
    if (p === undefined) return;
    if (!p.dragging && Math.hypot(at.x - p.start.x, at.y - p.start.y) >= DRAG_THRESHOLD_PX) {
      p.dragging = true;
      this.path = [];
      this.options.callbacks.inspect(undefined);
    }
    if (p.dragging) {
      const base = this.manualCamera ?? this.camera;
      this.manualCamera = {
        x: base.x - (at.x - p.last.x) / this.zoom,
        y: base.y - (at.y - p.last.y) / this.zoom,
      };
    }
    p.last = at;
  }

  pointerUp(at: Point): void {
    const p = this.pointer;
    this.pointer = undefined;
    if (p === undefined || p.dragging) return;
    this.click(at);
  }

  /** A click at a screen point: a character, a place, a thing, or plain ground to walk to. */
  click(at: Point): void {
    if (this.driving !== null || this.trip !== undefined) return;
    const mx = (this.camera.x + at.x / this.zoom) / TILE_PX;
    const my = (this.camera.y + at.y / this.zoom) / TILE_PX;
    const from = tileUnder(this.player.x, this.player.y);
    const npc = this.atlas.npcs.find((n) => {
      const nx = Math.floor(n.x);
      const ny = Math.floor(n.y);
      return mx >= nx && mx < nx + 1 && my >= ny - 0.7 && my < ny + 1;
    });
    const cb = this.options.callbacks;
    if (npc !== undefined) {
      cb.pick(npc.id, undefined);
      const t = { x: Math.floor(npc.x), y: Math.floor(npc.y) };
      const sides = [
        { x: t.x, y: t.y + 1 },
        { x: t.x - 1, y: t.y },
        { x: t.x + 1, y: t.y },
        { x: t.x, y: t.y - 1 },
      ];
      const paths = sides
        .map((s) => findPath(this.atlas, from, s))
        .filter((p): p is Point[] => p !== undefined);
      paths.sort((a, b) => a.length - b.length);
      if (paths[0]) this.walkPath(paths[0]);
      return;
    }
    const thing = thingAt(this.atlas, mx, my);
    const word: PickedWord = { kind: thing.kind, seed: thing.seed, screen: at };
    const place =
      thing.building !== undefined
        ? doorOf(this.atlas, thing.building)
        : placeNear(this.atlas, { x: mx, y: my }, 1.2);
    const plain = thing.kind === "grass" || thing.kind === "sand" || thing.kind === "path";
    if (place !== undefined) {
      cb.pick(place.id, plain ? undefined : word);
      const target = { x: Math.floor(place.x), y: Math.floor(place.y) };
      const path =
        findPath(this.atlas, from, target) ??
        findPath(this.atlas, from, { x: target.x, y: target.y + 1 }) ??
        findPath(this.atlas, from, { x: target.x, y: target.y + 2 });
      if (path) this.walkPath(path);
      return;
    }
    if (!plain) {
      cb.inspect(word);
      return;
    }
    const path = findPath(this.atlas, from, { x: Math.floor(mx), y: Math.floor(my) });
    if (path) this.walkPath(path);
  }

  /**
   * Walks the player to a tile (or, when it can not be stood on, to the nearest reachable tile
   * around it) along the shortest path, the camera following; out of a ride first. When nothing
   * there can be reached on foot, the camera shows the tile instead and this says false.
   */
  walkTo(tile: Point): boolean {
    if (this.trip !== undefined) return false;
    if (this.driving !== null) this.toggleRide();
    const from = tileUnder(this.player.x, this.player.y);
    const centre = { x: tile.x + 0.5, y: tile.y + 0.5 };
    const goal = nearestReachable(this.atlas, from, centre, WALK_TO_REACH);
    const path = goal === undefined ? undefined : findPath(this.atlas, from, goal);
    if (path !== undefined) {
      this.walkPath(path);
      return true;
    }
    this.path = [];
    this.manualCamera = centredCamera(
      { x: centre.x * TILE_PX, y: centre.y * TILE_PX },
      this.viewSize(),
      this.atlas.w * TILE_PX,
      this.atlas.h * TILE_PX,
    );
    return false;
  }

  private walkPath(path: Point[]): void {
    this.path = path.slice(1);
    this.manualCamera = undefined;
  }

  // ----- Voyages -----

  private startVoyage(v: Voyage): void {
    if (this.driving !== null) this.toggleRide();
    const trip = tripOf(this.atlas, v.kind, v.from, v.to);
    if (trip === undefined) {
      this.finishVoyage(v);
      return;
    }
    this.trip = trip;
    this.tripT = 0;
    const vehicle = this.vehicleOf(v.kind, v.from);
    const tile = vehicle
      ? boardingTile(this.atlas, vehicle, tileUnder(this.player.x, this.player.y))
      : undefined;
    const path = tile
      ? findPath(this.atlas, tileUnder(this.player.x, this.player.y), tile)
      : undefined;
    this.path = path ? path.slice(1) : [];
    this.boarding = this.path.length > 0;
    this.setNear(undefined);
  }

  private vehicleOf(kind: string, world: string): Building | undefined {
    const r = regionById(this.atlas, world);
    if (r === undefined) return undefined;
    return this.atlas.buildings.find(
      (b) => b.kind === kind && b.x >= r.x && b.x < r.x + r.w && b.y >= r.y && b.y < r.y + r.h,
    );
  }

  private finishVoyage(v: Voyage): void {
    const t = arrivalPoint(this.atlas, v.to, v.from);
    this.player = { ...this.player, x: t.x * TILE_PX + 8, y: t.y * TILE_PX + 10, moving: false };
    this.trip = undefined;
    this.voyage = undefined;
    this.boarding = false;
    this.path = [];
    this.manualCamera = undefined;
    this.centring = true;
    this.world = v.to;
    this.lastWorldSeen = v.to;
    this.options.callbacks.arrive(v.to);
  }

  // ----- Every frame -----

  /** The outline fades out from the old focus before it fades in on the new one. */
  private fadeFocus(dt: number): void {
    const step = this.options.reducedMotion ? 1 : dt / FOCUS_FADE_S;
    if (this.focus === this.near) {
      this.focusFade = Math.min(1, this.focusFade + step);
      return;
    }
    this.focusFade = Math.max(0, this.focusFade - step);
    if (this.focusFade === 0) {
      this.focus = this.near;
      if (this.options.reducedMotion && this.near !== undefined) this.focusFade = 1;
    }
  }

  private setRideButton(state: "in" | "out" | undefined): void {
    if (state === this.rideState) return;
    this.rideState = state;
    this.options.callbacks.rideButton?.(state);
  }

  private rideWithinReach(): RideNow | undefined {
    return this.rides.find(
      (r) => Math.hypot(r.x - this.player.x, r.y - this.player.y) <= RIDE_REACH_PX,
    );
  }

  private setNear(id: string | undefined): void {
    if (id === this.near) return;
    this.near = id;
    this.options.callbacks.near(id);
  }

  private viewSize(zoom = this.zoom) {
    return { w: this.screen.w / zoom, h: this.screen.h / zoom };
  }

  private updateCamera(dt: number, focus: Point): void {
    const mapW = this.atlas.w * TILE_PX;
    const mapH = this.atlas.h * TILE_PX;
    if (this.anchor === undefined) this.zoom = easeZoom(this.zoom, this.targetZoom, dt);
    else this.anchor = undefined;
    const view = this.viewSize();
    const target = { x: focus.x, y: focus.y - 8 };
    let goal: Point;
    if (this.manualCamera !== undefined) {
      this.manualCamera = clampCamera(this.manualCamera, view, mapW, mapH);
      goal = this.manualCamera;
      this.camera = goal;
      return;
    }
    if (this.centring) {
      goal = centredCamera(target, view, mapW, mapH);
      if (
        Math.hypot(goal.x - this.camera.x, goal.y - this.camera.y) < 1 &&
        this.zoom === this.targetZoom
      ) {
        this.centring = false;
      }
    } else {
      goal = followingCamera(this.camera, target, view, mapW, mapH);
    }
    this.camera = this.firstFrame ? goal : easeCamera(this.camera, goal, dt);
    this.firstFrame = false;
  }

  /** Advances the world by one animation frame at `nowMs` and draws it. */
  frame(nowMs: number, g: Ctx): void {
    const dt =
      this.lastFrame === undefined ? 0 : Math.min(MAX_FRAME_S, (nowMs - this.lastFrame) / 1000);
    this.lastFrame = nowMs;
    this.clock += dt;
    this.step(dt, nowMs);
    this.draw(g, nowMs);
  }

  /** Moves everything on by `dt` seconds (no drawing). */
  step(dt: number, nowMs: number): void {
    const cb = this.options.callbacks;
    const region = regionAt(
      this.atlas,
      ...(Object.values(tileUnder(this.player.x, this.player.y)) as [number, number]),
    );
    if (this.world !== this.lastWorldSeen) {
      this.lastWorldSeen = this.world;
      if (region?.id !== this.world) {
        const t = arrivalPoint(this.atlas, this.world, region?.id);
        this.player = { ...this.player, x: t.x * TILE_PX + 8, y: t.y * TILE_PX + 10 };
        this.driving = null;
        this.path = [];
        this.manualCamera = undefined;
        this.centring = true;
      }
    } else if (region !== undefined && region.id !== this.world && this.trip === undefined) {
      if (this.reportedWalk !== region.id) {
        this.reportedWalk = region.id;
        cb.walk(region.id);
      }
    } else if (region?.id === this.world) {
      this.reportedWalk = undefined;
    }

    let active = false;
    if (this.trip !== undefined && this.voyage !== undefined) {
      active = true;
      if (this.boarding) {
        const moved = followPath(this.atlas, this.player, this.path, RUN_SPEED, dt);
        this.player = moved.mover;
        this.path = moved.path;
        if (this.path.length === 0) this.boarding = false;
        this.updateCamera(dt, this.player);
      } else {
        this.tripT += dt;
        const at = tripAt(this.trip, this.tripT);
        this.manualCamera = undefined;
        this.camera = centredCamera(
          at,
          this.viewSize(),
          this.atlas.w * TILE_PX,
          this.atlas.h * TILE_PX,
        );
        if (at.done) this.finishVoyage(this.voyage);
      }
    } else {
      let ix = 0;
      let iy = 0;
      for (const code of this.held) {
        const d = KEY_DIRS[code];
        if (d) {
          ix += d[0];
          iy += d[1];
        }
      }
      // Two keys of one direction (an arrow and its letter) count once; the stick adds its own share.
      ix = Math.sign(ix) + this.stick.x;
      iy = Math.sign(iy) + this.stick.y;
      const running = this.running || this.touchRun;
      if (this.jumpT >= 0) {
        this.jumpT += dt;
        if (this.jumpT >= JUMP_S) this.jumpT = -1;
      }
      const held = ix !== 0 || iy !== 0;
      if (this.driving !== null) {
        const ride = this.rides[this.driving] as RideNow;
        if (held) {
          this.manualCamera = undefined;
          cb.inspect(undefined);
          const speed = RIDE_SPEED[ride.kind] * (running ? RUN_FACTOR : 1);
          const moved = move(
            this.atlas,
            { x: ride.x, y: ride.y, dir: ride.dir, moving: false, walked: ride.driven },
            ix,
            iy,
            speed,
            dt,
            RIDE_BOX,
            RIDE_FOOTING[ride.kind],
            true,
          );
          Object.assign(ride, { x: moved.x, y: moved.y, dir: moved.dir, driven: moved.walked });
          this.player = {
            ...this.player,
            x: moved.x,
            y: moved.y,
            dir: moved.dir,
            moving: moved.moving,
            walked: moved.walked,
          };
        } else this.player = { ...this.player, moving: false };
      } else if (held) {
        this.manualCamera = undefined;
        this.path = [];
        cb.inspect(undefined);
        this.player = move(
          this.atlas,
          this.player,
          ix,
          iy,
          running ? RUN_SPEED : WALK_SPEED,
          dt,
          PLAYER_BOX,
        );
      } else if (this.path.length > 0) {
        const moved = followPath(this.atlas, this.player, this.path, WALK_SPEED, dt);
        this.player = moved.mover;
        this.path = moved.path;
      } else this.player = { ...this.player, moving: false };
      active = this.player.moving;
      this.updateCamera(dt, this.player);
    }

    this.updateLife(dt);
    if (this.trip === undefined) {
      this.setNear(withinReach(this.atlas.places, this.atlas.npcs, this.player.x, this.player.y));
    }
    this.setRideButton(
      this.driving !== null ? "out" : this.rideWithinReach() !== undefined ? "in" : undefined,
    );
    this.fadeFocus(dt);
    const rest = this.rest.update(nowMs, active);
    if (rest !== undefined) {
      cb.rest(rest);
      if (rest) this.save(false);
    }
    memory.player = this.player;
    memory.rides = this.rides;
    memory.driving = this.driving;
  }

  private updateLife(dt: number): void {
    const view = this.viewSize();
    this.wildlife.update(
      dt,
      {
        x: Math.floor(this.camera.x / TILE_PX),
        y: Math.floor(this.camera.y / TILE_PX),
        w: Math.ceil(view.w / TILE_PX) + 1,
        h: Math.ceil(view.h / TILE_PX) + 1,
      },
      this.options.reducedMotion,
    );
    this.puffs = this.puffs.filter((p) => stepPuff(p, dt));
    if (this.options.reducedMotion || !this.player.moving || this.jumpT >= 0) return;
    const ride = this.driving === null ? undefined : this.rides[this.driving];
    const motor = ride !== undefined && ride.kind !== "bike";
    const every = this.running || this.touchRun || motor ? 0.04 : 0.14;
    this.puffClock += dt;
    if (this.puffClock >= every) {
      this.puffClock = 0;
      this.puffs.push(makePuff(this.player.x, this.player.y, this.player.dir, motor, this.random));
    }
  }

  /** The position and rides to keep; written when they changed since the last save. */
  save(force: boolean): void {
    const [spot, rides] = this.kept();
    const key = JSON.stringify([spot, rides]);
    if (!force && key === this.lastSaved) return;
    this.lastSaved = key;
    this.options.save?.(spot, rides);
  }

  private kept(): [SpotState, RidesState] {
    const spot: SpotState = {
      x: Math.round(this.player.x),
      y: Math.round(this.player.y),
      dir: this.player.dir,
    };
    const rides: RidesState = {
      cars: this.rides.map((r) => ({ x: Math.round(r.x), y: Math.round(r.y), dir: r.dir })),
      driving: this.driving,
    };
    return [spot, rides];
  }

  // ----- Drawing -----

  private lights(): Light[] {
    this.playerLight.x = this.player.x;
    this.playerLight.y = this.player.y - 2;
    return this.lightList;
  }

  /** The season's parts for the frame; a new season's take over once the screen's are drawn. */
  private chunksShown(view: ChunkView): ChunkCache {
    const next = this.nextChunks;
    if (next !== undefined) {
      next.nextFrame();
      if (!next.prepareOne(view) && next.ready(view)) {
        this.chunks.clear();
        this.chunks = next;
        memory.chunks = next;
        this.nextChunks = undefined;
      }
    }
    return this.chunks;
  }

  draw(g: Ctx, nowMs: number): void {
    const { w, h } = this.screen;
    const z = this.zoom;
    // Whole screen pixels, so the pixel art stays crisp.
    const cx = Math.round(this.camera.x * z) / z;
    const cy = Math.round(this.camera.y * z) / z;
    g.save();
    g.imageSmoothingEnabled = false;
    g.fillStyle = OUTSIDE_COLOUR;
    g.fillRect(0, 0, w, h);
    const view = Object.assign(this.chunkView, { x: cx, y: cy, zoom: z, w, h });
    Object.assign(this.shown, { x0: cx, y0: cy, x1: cx + w / z, y1: cy + h / z });
    const chunks = this.chunksShown(view);
    chunks.nextFrame();
    const drawnBefore = chunks.drawn;
    chunks.copy(g, "ground", view);
    g.setTransform(z, 0, 0, z, -cx * z, -cy * z);
    this.wildlife.draw(g);
    const sailing =
      this.trip !== undefined && !this.boarding ? tripAt(this.trip, this.tripT) : undefined;
    for (const b of this.atlas.buildings) {
      if (b.kind !== "boat" && b.kind !== "plane") continue;
      const inUse =
        sailing !== undefined &&
        this.voyage !== undefined &&
        this.vehicleOf(b.kind, this.voyage.from) === b;
      if (inUse || !this.onScreen(b.x * TILE_PX + b.w * 8, b.y * TILE_PX + b.h * 8)) continue;
      if (b.kind === "boat")
        drawBoat(g, b.x * TILE_PX + b.w * 8, b.y * TILE_PX + b.h * 16 - 2, this.clock);
      else drawPlane(g, b.x * TILE_PX + b.w * 8, b.y * TILE_PX + b.h * 8, 0, false);
    }
    if (sailing && this.trip?.kind === "boat")
      drawBoat(g, sailing.x + 24, sailing.y + 30, this.clock, this.trip.to.x < this.trip.from.x);
    for (const p of this.atlas.places) {
      if (p.kind !== "pad" || !this.onScreen(p.x * TILE_PX + 8, p.y * TILE_PX + 12)) continue;
      const info = this.places.get(p.id);
      drawMarker(g, p.x * TILE_PX + 8, p.y * TILE_PX + 12, {
        kind: info?.mark ?? "pad",
        state: info?.state ?? "open",
        stars: info?.stars ?? 0,
        now: this.options.reducedMotion ? 0 : nowMs,
      });
    }
    const labels = this.labelLayout(g, cx, cy);
    this.drawLabelList(
      g,
      labels.filter((l) => l.ground),
    );
    for (const puff of this.puffs) drawPuff(g, puff);
    this.drawFigures(g, nowMs, sailing !== undefined);
    g.setTransform(1, 0, 0, 1, 0, 0);
    chunks.copy(g, "upper", view);
    // A frame that drew no part draws one the player may walk into next, so that walking over a
    // part's edge does not wait for several at once.
    if (chunks.drawn === drawnBefore) chunks.prepareOne(view, CHUNK_AHEAD_PX);
    chunks.trim(ChunkCache.mostShown(w, h, z, CHUNK_AHEAD_PX) + CHUNK_SPARE);
    g.setTransform(z, 0, 0, z, -cx * z, -cy * z);
    if (sailing && this.trip?.kind === "plane")
      drawPlane(g, sailing.x + 32, sailing.y + 24, this.trip.heading, true);
    g.restore();

    const level = this.options.nightLevel();
    if (level > 0.02) {
      const fresh = this.mask === undefined;
      this.mask ??= this.options.makeSurface(Math.ceil(w / 2), Math.ceil(h / 2));
      drawNight(g, this.mask.ctx, {
        maskKept: this.sameMask(nowMs, cx, cy) && !fresh,
        level,
        season: this.season,
        view: { x: cx, y: cy, zoom: z, w, h },
        lights: this.lights(),
        lamps: this.lampGlasses,
        windows: this.windows,
        cutouts: (mask) => this.cutFocus(mask, nowMs, cx, cy),
      });
    }
    this.drawHighlight(g, nowMs, cx, cy);
    this.drawLabelList(
      g,
      labels.filter((l) => !l.ground),
    );
    this.drawRideHint(g, cx, cy);
    drawWeather(g, {
      season: this.season,
      level: this.weather(nowMs),
      t: this.options.reducedMotion ? 0 : nowMs / 1000,
      w,
      h,
      night: level,
      make: this.options.makeSurface,
    });
  }

  /** What the night mask was last drawn from: the view, the player's light and the focus. */
  private readonly maskFrom: unknown[] = [];

  /** Whether the night mask would come out as last drawn; remembers what it is drawn from now. */
  private sameMask(nowMs: number, cx: number, cy: number): boolean {
    const focus = this.focusFade > 0 ? this.focusShape(nowMs) : undefined;
    const now = [
      cx,
      cy,
      this.zoom,
      this.screen.w,
      this.screen.h,
      this.season,
      this.player.x,
      this.player.y,
      this.focusFade,
      focus?.s,
      focus?.lift,
    ];
    const same = now.every((v, i) => v === this.maskFrom[i]);
    this.maskFrom.splice(0, now.length, ...now);
    return same;
  }

  private weatherLevelFn: ((s: number) => number) | undefined;

  /** The weather's strength now; a screen may inject its own clock of weather. */
  setWeather(fn: (seconds: number) => number): void {
    this.weatherLevelFn = fn;
  }

  private weather(nowMs: number): number {
    return this.weatherLevelFn?.(nowMs / 1000) ?? 0;
  }

  private drawFigures(g: Ctx, nowMs: number, hidePlayer: boolean): void {
    const figures: { y: number; draw: () => void }[] = [];
    this.atlas.npcs.forEach((n, i) => {
      const { x, y, facing, bob } = this.npcPose(i, nowMs);
      if (!this.onScreen(x, y)) return;
      figures.push({
        y,
        draw: () => drawCharacter(g, x, y - bob, n.look, { facing, walked: 0, moving: false }),
      });
    });
    this.rides.forEach((r, i) => {
      if (i === this.driving || !this.onScreen(r.x, r.y)) return;
      figures.push({ y: r.y, draw: () => drawRide(g, r.x, r.y, r.kind, r.dir) });
    });
    if (!hidePlayer) {
      const lift = this.jumpT >= 0 ? jumpLift(this.jumpT) : 0;
      const ride = this.driving === null ? undefined : this.rides[this.driving];
      figures.push({
        y: this.player.y,
        draw: () => {
          if (ride !== undefined)
            drawRide(g, ride.x, ride.y - (ride.kind === "bike" ? lift : 0), ride.kind, ride.dir);
          if (ride === undefined || ride.kind === "bike") {
            drawCharacter(
              g,
              this.player.x,
              this.player.y - (ride ? 4 : 0),
              this.look,
              {
                facing: this.player.dir,
                walked: this.player.walked,
                moving: this.player.moving,
                lift,
              },
              1.15,
            );
          }
        },
      });
    }
    figures.sort((a, b) => a.y - b.y);
    for (const f of figures) f.draw();
  }

  /** Whether something drawn around a map point (within 96 pixels) may show in the frame. */
  private onScreen(x: number, y: number): boolean {
    const s = this.shown;
    const m = 96;
    return x >= s.x0 - m && x <= s.x1 + m && y >= s.y0 - m && y <= s.y1 + m;
  }

  /** Where a character stands and how it looks now: facing the player when near, bobbing. */
  private npcPose(i: number, nowMs: number): { x: number; y: number; facing: Dir; bob: number } {
    const n = this.atlas.npcs[i] as (typeof this.atlas.npcs)[number];
    const x = Math.floor(n.x) * TILE_PX + 8;
    const y = Math.floor(n.y) * TILE_PX + 14;
    const dx = this.player.x - x;
    const dy = this.player.y - y;
    const close = Math.hypot(dx, dy) <= 3.5 * TILE_PX;
    const facing: Dir = !close
      ? "down"
      : Math.abs(dx) > Math.abs(dy)
        ? dx < 0
          ? "left"
          : "right"
        : dy < 0
          ? "up"
          : "down";
    const bob = this.options.reducedMotion ? 0 : Math.floor(nowMs / 700 + i) % 2;
    return { x, y, facing, bob };
  }

  /** A silhouette from the cache, drawn the first time it is asked for under `key`. */
  private silhouette(
    key: string,
    bounds: { x: number; y: number; w: number; h: number },
    draw: (g: Ctx) => void,
  ): Silhouette {
    let s = this.silhouettes.get(key);
    if (s === undefined) {
      s = silhouetteOf(this.options.makeSurface, bounds, draw);
      this.silhouettes.set(key, s);
    }
    return s;
  }

  /**
   * The outlined thing as drawn now: the character, else the largest building whose doorstep
   * place it is, else the place's marker; `lift` raises it with a character's bob.
   */
  private focusShape(nowMs: number): { s: Silhouette; lift: number } | undefined {
    const id = this.focus;
    if (id === undefined) return undefined;
    const i = this.atlas.npcs.findIndex((n) => n.id === id);
    if (i >= 0) {
      const n = this.atlas.npcs[i] as (typeof this.atlas.npcs)[number];
      const { x, y, facing, bob } = this.npcPose(i, nowMs);
      const s = this.silhouette(`${id}:${facing}`, { x: x - 10, y: y - 28, w: 20, h: 32 }, (g) =>
        drawCharacter(g, x, y, n.look, { facing, walked: 0, moving: false }),
      );
      return { s, lift: bob };
    }
    if (!this.focusBuildings.has(id)) {
      this.focusBuildings.set(
        id,
        this.atlas.buildings
          .filter((b) => b.kind !== "pad" && doorOf(this.atlas, b)?.id === id)
          .sort((a, b) => b.w * b.h - a.w * a.h)[0],
      );
    }
    const building = this.focusBuildings.get(id);
    if (building) {
      const f = frameOf(building);
      const top = f.top - 16;
      const s = this.silhouette(
        `${id}:building`,
        { x: f.x - 8, y: top, w: f.w + 16, h: f.y + f.h + 4 - top },
        (g) => drawBuilding(new Painter(g), building, []),
      );
      return { s, lift: 0 };
    }
    const place = this.atlas.places.find((p) => p.id === id && p.kind === "pad");
    if (place === undefined) return undefined;
    const info = this.places.get(id);
    const marker = {
      kind: info?.mark ?? "pad",
      state: info?.state ?? "open",
      stars: info?.stars ?? 0,
      // A moment when the current place's blink is off: the blink's glow is not the marker.
      now: 500,
    } as const;
    const x = place.x * TILE_PX + 8;
    const y = place.y * TILE_PX + 12;
    const s = this.silhouette(
      `${id}:${marker.kind}:${marker.state}:${marker.stars}`,
      { x: x - 18, y: y - 34, w: 36, h: 46 },
      (g) => drawMarker(g, x, y, marker),
    );
    return { s, lift: 0 };
  }

  /** By night the focused thing's own shape sheds a little of the dark. */
  private cutFocus(mask: Ctx, nowMs: number, cx: number, cy: number): void {
    const focus = this.focusShape(nowMs);
    if (focus === undefined || this.focusFade <= 0) return;
    const { s, lift } = focus;
    const z = this.zoom;
    mask.globalAlpha = FOCUS_NIGHT_LIGHT * this.focusFade;
    mask.drawImage(
      s.shape.canvas as CanvasImageSource,
      (s.x - cx) * z,
      (s.y - lift - cy) * z,
      s.w * z,
      s.h * z,
    );
    mask.globalAlpha = 1;
  }

  /** The outline, in map pixels so that it keeps the drawings' pixel grid at every zoom. */
  private drawHighlight(g: Ctx, nowMs: number, cx: number, cy: number): void {
    const focus = this.focusShape(nowMs);
    if (focus === undefined || this.focusFade <= 0) return;
    const { s, lift } = focus;
    const z = this.zoom;
    const pulse = this.options.reducedMotion
      ? 1
      : 0.86 + 0.14 * Math.sin((nowMs / 2400) * Math.PI * 2);
    g.save();
    g.imageSmoothingEnabled = false;
    g.globalAlpha = pulse * this.focusFade;
    g.setTransform(z, 0, 0, z, -cx * z, -cy * z);
    g.drawImage(s.ring.canvas as CanvasImageSource, s.x, s.y - lift);
    g.restore();
  }

  /** This frame's labels, laid out on screen. */
  private labelLayout(g: Ctx, cx: number, cy: number): PlacedLabel[] {
    const names: { name: string; x: number; y: number }[] = [];
    for (const n of this.atlas.npcs) {
      const name = this.places.get(n.id)?.label;
      if (name !== undefined) names.push({ name, x: n.x, y: n.y });
    }
    return layoutLabels({
      zoom: this.zoom,
      camera: { x: cx, y: cy },
      regions: this.atlas.regions,
      places: this.atlas.places,
      info: (id) => this.places.get(id),
      names,
      rides: this.rides.filter((_, i) => i !== this.driving),
      measure: (text, px) => {
        const key = `${px}|${text}`;
        let width = this.labelWidths.get(key);
        if (width === undefined) {
          g.font = `${px}px "Pixelify Sans", monospace`;
          width = g.measureText(text).width;
          if (this.labelWidths.size > 4000) this.labelWidths.clear();
          this.labelWidths.set(key, width);
        }
        return width;
      },
      screen: this.screen,
    });
  }

  /** Labels in screen space, each with a one-pixel black shadow, from sprites drawn once. */
  private drawLabelList(g: Ctx, labels: readonly PlacedLabel[]): void {
    g.save();
    g.setTransform(1, 0, 0, 1, 0, 0);
    for (const l of labels) {
      const key = `${l.size}|${l.colour}|${l.text}`;
      const x = Math.round(l.x);
      const y = Math.round(l.y);
      let spot = this.labelSheet.get(key);
      let alone = spot === undefined ? this.labelSprites.get(key) : undefined;
      if (spot === undefined && alone === undefined) {
        const sprite = this.labelSprite(g, l);
        const { width, height } = sprite.canvas as unknown as { width: number; height: number };
        spot = this.labelSheet.put(key, sprite.canvas as CanvasImageSource, width, height);
        if (spot === undefined) {
          if (this.labelSprites.size > 200) this.labelSprites.clear();
          this.labelSprites.set(key, sprite);
          alone = sprite;
        }
      }
      const sheet = this.labelSheet.canvas;
      if (spot !== undefined && sheet !== undefined)
        g.drawImage(sheet, spot.x, spot.y, spot.w, spot.h, x, y, spot.w, spot.h);
      else if (alone !== undefined) g.drawImage(alone.canvas as CanvasImageSource, x, y);
    }
    g.restore();
  }

  /** A label drawn on a canvas of its own. */
  private labelSprite(g: Ctx, l: PlacedLabel): ReturnType<MakeSurface> {
    const font = `${l.size}px "Pixelify Sans", monospace`;
    g.font = font;
    const width = Math.ceil(g.measureText(l.text).width) + 2;
    // Room under the baseline for descenders and the shadow.
    const sprite = this.options.makeSurface(width, Math.ceil(l.size * 1.35) + 2);
    const s = sprite.ctx;
    s.font = font;
    s.textBaseline = "alphabetic";
    s.fillStyle = "#000000";
    s.fillText(l.text, 1, l.size + 1);
    s.fillStyle = l.colour;
    s.fillText(l.text, 0, l.size);
    return sprite;
  }

  /** The key hint over the ride within reach, or over the driven one. */
  private drawRideHint(g: Ctx, cx: number, cy: number): void {
    const z = this.zoom;
    const size = labelSize(z);
    const sx = (x: number) => (x - cx) * z;
    const sy = (y: number) => (y - cy) * z;
    g.save();
    g.textBaseline = "alphabetic";
    const reach = this.driving === null ? this.rideWithinReach() : this.rides[this.driving];
    if (reach !== undefined && !this.touchScreen) {
      const text =
        this.driving !== null ? "X: get off" : reach.kind === "bike" ? "X: ride" : "X: drive";
      g.font = `${size}px "Pixelify Sans", monospace`;
      const width = g.measureText(text).width + 8;
      const top =
        sy(reach.y) -
        size -
        24 * z -
        (reach.kind === "bus" || (reach.kind === "bike" && this.driving !== null) ? 36 * z : 0);
      g.fillStyle = "#10122a";
      g.fillRect(sx(reach.x) - width / 2, top, width, size + 6);
      g.fillStyle = "#ffe08a";
      g.fillText(text, sx(reach.x) - width / 2 + 4, top + size + 1);
    }
    g.restore();
  }
}
