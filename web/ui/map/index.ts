// The world map's ground: layouts, the terrain generator, the atlas and its geometry.
export { Tile, TILE_NAMES, DECO_KINDS, BUILDING_KINDS } from "./types";
export type {
  Building,
  DecoKind,
  Ellipse,
  GameMap,
  Layout,
  Look,
  Npc,
  Place,
  Point,
  Region,
  River,
  Theme,
  TileKind,
} from "./types";
export { SEEDS, hash2d } from "./hash";
export { buildFromLayout, decoCode, decoKind } from "./generate";
export { GREAT_BRIDGE, WORLD_OFFSETS, buildAtlas, buildWorld } from "./atlas";
export {
  EXTRA_RIDES,
  SPRITE_HEIGHT,
  TILE_PX,
  WORLD_RIDE,
  arrivalPoint,
  boardingTile,
  carMayStand,
  doorOf,
  findPath,
  groundAt,
  inRegion,
  isDrivable,
  isWalkable,
  placeNear,
  placesIn,
  regionAt,
  regionById,
  ridesOf,
  spriteHeight,
  thingAt,
  tripAt,
  tripOf,
} from "./geometry";
export type { Ride, Thing, Trip, VehicleKind } from "./geometry";
export { LAYOUTS } from "./layouts";
