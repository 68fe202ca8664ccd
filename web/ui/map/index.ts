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
export { GREAT_BRIDGE, WORLD_OFFSETS, buildAtlas, buildWorld, greatBridgeEnd } from "./atlas";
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
  nearestReachable,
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
export {
  DEFAULT_COUNTRY,
  SEASON_TEXTS,
  nightLevel,
  seasonOf,
  weatherLevel,
} from "./scenery/season";
export type { Season } from "./scenery/season";
export { PLACE_COLOURS, OUTLINE, PANES } from "./scenery/palette";
export type { PlaceState } from "./scenery/palette";
export { Painter } from "./scenery/painter";
export type { Ctx } from "./scenery/painter";
export { drawBuilding, frameOf } from "./scenery/buildings";
export type { WindowRect } from "./scenery/buildings";
export { drawLayers, drawLayersGently, lampGlass, placeLamps, snowCaps } from "./scenery/layers";
export type { Layers, MakeSurface, Surface } from "./scenery/layers";
export { browserSurface } from "./browserSurface";
export { ChunkCache, CHUNK_PX } from "./scenery/chunks";
export type { Chunk, ChunkView } from "./scenery/chunks";
export {
  PLAYER_LOOKS,
  PORTRAIT_LOOK,
  drawBoat,
  drawCharacter,
  drawMarker,
  drawPlane,
  drawPuff,
  drawRide,
  makePuff,
  playerLook,
  stepPuff,
} from "./scenery/figures";
export type { FigurePose, MarkerKind, MarkerState, Puff, RideKind } from "./scenery/figures";
export { LIGHTS_MIN_ZOOM, LIGHT_RADIUS, drawNight, isLit, lampLight } from "./scenery/night";
export type { Light, NightScene, View } from "./scenery/night";
export { drawWeather, particleCount } from "./scenery/weather";
export type { WeatherScene } from "./scenery/weather";
export { Wildlife, finSpots, waterDistance } from "./scenery/wildlife";
export type { TileView } from "./scenery/wildlife";
export {
  JUMP_S,
  MAX_ZOOM,
  MIN_ZOOM,
  ZOOM_STEPS,
  anchoredCamera,
  boxFits,
  centredCamera,
  clampCamera,
  directionOf,
  followPath,
  followingCamera,
  move,
  stepZoom,
  wheelFactor,
  withinReach,
  zoomText,
} from "./motion";
export type { Dir, Mover } from "./motion";
export {
  OVERVIEW_LABEL_CHARS,
  OVERVIEW_ZOOM,
  labelLength,
  labelSize,
  layoutLabels,
  placeLabelShows,
  titleSize,
} from "./labels";
export type { LabelScene, PlacedLabel } from "./labels";
export { OUTLINE_GROW_PX, outlineMask, silhouetteOf } from "./scenery/silhouette";
export type { Silhouette } from "./scenery/silhouette";
export {
  ActionPress,
  HOLD_TO_RUN_MS,
  KNOB_REACH_PX,
  Pinch,
  STICK_DEAD,
  pinchZoom,
  stickReading,
} from "./touch";
export type { StickReading } from "./touch";
export {
  MapView,
  forgetPlace,
  placeAtLevel,
  prepareLayers,
  resetMapMemory,
  sharedAtlas,
} from "./view";
export type {
  MapCallbacks,
  MapViewOptions,
  PickedWord,
  PlaceInfo,
  RidesState,
  SpotState,
  Voyage,
} from "./view";
