/** Tile kinds, one byte per tile. */
export const Tile = { Water: 0, Sand: 1, Grass: 2, Path: 3, Bridge: 4 } as const;
export type TileKind = (typeof Tile)[keyof typeof Tile];

/** The words of the ground kinds, in the order of their codes. */
export const TILE_NAMES: readonly string[] = ["water", "sand", "grass", "path", "bridge"];

export type Theme = "island" | "city" | "usa" | "korea";

/** A decoration of a tile; 0 in the deco array means none. */
export const DECO_KINDS = [
  "oak",
  "pine",
  "palm",
  "cherry",
  "tangerine",
  "flower",
  "cactus",
] as const;
export type DecoKind = (typeof DECO_KINDS)[number];

export interface Building {
  readonly kind: string;
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

export interface Place {
  /** A lesson level id for a pad; a talk or boss level id, or a service place, for a door. */
  readonly id: string;
  readonly kind: "door" | "pad";
  readonly x: number;
  readonly y: number;
  readonly label: string;
}

/** How a figure is drawn. */
export interface Look {
  readonly hair: string;
  readonly shirt: string;
  readonly skin: string;
  readonly pants?: string;
  readonly long?: boolean;
  readonly skirt?: boolean;
  readonly child?: boolean;
}

export interface Npc {
  readonly id: string;
  readonly x: number;
  readonly y: number;
  readonly look: Look;
}

export interface Point {
  readonly x: number;
  readonly y: number;
}

export interface Ellipse {
  readonly cx: number;
  readonly cy: number;
  readonly rx: number;
  readonly ry: number;
}

export interface Region {
  readonly id: string;
  readonly theme: Theme;
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
  readonly start: Point;
}

/** A world, or the atlas of all of them: tiles row by row (index y * w + x). */
export interface GameMap {
  readonly id: string;
  readonly theme: Theme;
  readonly w: number;
  readonly h: number;
  readonly ground: Uint8Array;
  /** 1 where the water is a river. */
  readonly river: Uint8Array;
  /** 1 where nothing may stand. */
  readonly blocked: Uint8Array;
  /** 0 for none, else 1 + the index of the kind in DECO_KINDS. */
  readonly deco: Uint8Array;
  readonly buildings: readonly Building[];
  readonly places: readonly Place[];
  readonly npcs: readonly Npc[];
  readonly start: Point;
  readonly regions: readonly Region[];
}

/** A horizontal river across the whole world. */
export interface River {
  readonly y: number;
  readonly width: number;
}

/** The input of the generator for one world; coordinates in tiles. */
export interface Layout {
  readonly size?: { readonly w: number; readonly h: number };
  readonly theme?: Theme;
  readonly islands: readonly Ellipse[];
  readonly beaches?: readonly Ellipse[];
  readonly deserts?: readonly Ellipse[];
  readonly rivers?: readonly River[];
  /** Polylines of axis-parallel segments. */
  readonly roads: readonly (readonly (readonly [number, number])[])[];
  /** Single path tiles joining roads to doors. */
  readonly stubs: readonly (readonly [number, number])[];
  readonly buildings: readonly Building[];
  readonly places: readonly Place[];
  readonly npcs: readonly Npc[];
  readonly start: Point;
}

/** Every kind of building a layout may use; each has a drawing of its own. */
export const BUILDING_KINDS: readonly string[] = (
  "home house cafe market hotel school library port customs station restaurant pharmacy pub barn cow horse pig " +
  "sheep chicken haystack scarecrow crops clothesshop townhall treehouse playground cozyhouse musichouse shipwreck " +
  "mushroom tent wizard balloon gatehouse dragon treasure signpost cauldron toadstool toyshop bakery clockhouse " +
  "healer inn cornershop chippy bnb chemist tearoom tube terrace fortress palace museum lighthouse boat plane " +
  "airport clocktower wheel stadium arena castle coaster rocket tower lifeguard umbrella rental diner beachhotel " +
  "pizza kmarket bbq karaoke spa kpop kpalace hanok ntower pagoda foodtent hillhouse harubang subway studio cinema " +
  "surfshack gas motel ranger theater westend taxi hotdog statue mesa hillsign phonebox postbox lamp bench busstop " +
  "mountain pylon"
).split(" ");
