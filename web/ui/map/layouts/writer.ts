import { findLevel } from "../../../course";
import type { Building, Ellipse, Layout, Look, Npc, Place, Point, River, Theme } from "../types";

/** Labels of the places that are not levels. */
export const SERVICE_LABELS: Readonly<Record<string, string>> = {
  port: "Port",
  airport: "Airport",
  school: "School",
  library: "Library",
  settings: "My house",
};

function labelOf(id: string): string {
  const label = SERVICE_LABELS[id] ?? findLevel(id)?.level.title;
  if (label === undefined)
    throw new Error(`map layout: "${id}" is neither a level nor a service place`);
  return label;
}

/**
 * Writes a layout street by street: a building with a door gets its door half a tile into the
 * road below it and the path tiles that join the two, so doors always sit where the door rule
 * looks for them.
 */
export class LayoutWriter {
  private readonly roads: (readonly [number, number])[][] = [];
  private readonly stubs: (readonly [number, number])[] = [];
  private readonly buildings: Building[] = [];
  private readonly places: Place[] = [];
  private readonly npcs: Npc[] = [];

  road(...points: (readonly [number, number])[]): this {
    this.roads.push(points);
    return this;
  }

  stub(x: number, y: number): this {
    this.stubs.push([x, y]);
    return this;
  }

  /** A building without a door of its own. */
  thing(kind: string, x: number, y: number, w = 1, h = 1): this {
    this.buildings.push({ kind, x, y, w, h });
    return this;
  }

  /** A building whose door leads to a level or a service place. */
  door(kind: string, x: number, y: number, w: number, h: number, id: string): this {
    this.buildings.push({ kind, x, y, w, h });
    const doorX = x + w / 2;
    this.places.push({ id, kind: "door", x: doorX, y: y + h + 0.5, label: labelOf(id) });
    if (Number.isInteger(doorX)) this.stubs.push([doorX - 1, y + h], [doorX, y + h]);
    else this.stubs.push([Math.floor(doorX), y + h]);
    return this;
  }

  /** A lesson's pad, standing on a road tile. */
  pad(id: string, x: number, y: number): this {
    this.places.push({ id, kind: "pad", x, y, label: labelOf(id) });
    return this;
  }

  npc(id: string, x: number, y: number, look: Look): this {
    this.npcs.push({ id, x, y, look });
    return this;
  }

  done(land: {
    size: { w: number; h: number };
    theme?: Theme;
    islands: Ellipse[];
    beaches?: Ellipse[];
    deserts?: Ellipse[];
    rivers?: River[];
    start: Point;
  }): Layout {
    return {
      ...land,
      roads: this.roads,
      stubs: this.stubs,
      buildings: this.buildings,
      places: this.places,
      npcs: this.npcs,
    };
  }
}

/** Looks of the map's people: colours chosen to read at 16 pixels on grass, sand and road. */
export const SKIN = {
  light: "#f2c79a",
  tan: "#e8b88a",
  brown: "#b07850",
  dark: "#7a4a2a",
} as const;
