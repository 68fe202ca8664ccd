import type { Theme } from "../types";
import type { Season } from "./season";

/** The dark outline every drawing shares. */
export const OUTLINE = "#14162b";

export interface GroundPalette {
  readonly sand: readonly string[];
  readonly grass: readonly string[];
  readonly path: readonly string[];
  readonly bridge: readonly string[];
}

const KOREA_BRIDGE = ["#b4b8c4", "#9a9eac", "#cdd0da", "#4a4e62", "#e0e3ea"];

export const GROUND: Readonly<Record<Theme, GroundPalette>> = {
  island: {
    sand: ["#e6c88c", "#d4b277", "#f3dca6"],
    grass: ["#5aa457", "#56a054", "#468a48", "#6db863"],
    path: ["#d9b878", "#c4a468", "#efd8a2", "#b08d52"],
    bridge: ["#a06a3a", "#7a4e28", "#b98048", "#4a2e18", "#c08a50"],
  },
  city: {
    sand: ["#b9bcc8", "#a3a7b5", "#cfd2dc"],
    grass: ["#4f9a5a", "#4b9456", "#3f8049", "#62ad68"],
    path: ["#8d93a6", "#7b8196", "#a1a7b8", "#5f647a"],
    bridge: ["#a8acba", "#8a8fa0", "#c2c6d2", "#4a4e62", "#d8dbe4"],
  },
  korea: {
    sand: ["#ecd9a4", "#d9c388", "#f8eac0"],
    grass: ["#62a860", "#5ca05a", "#4a8f4e", "#7fc070"],
    path: ["#a4a9b6", "#9399a8", "#b8bdc8", "#70768a"],
    bridge: KOREA_BRIDGE,
  },
  usa: {
    sand: ["#f4e2a8", "#e3cd8c", "#fff2c8"],
    grass: ["#5fb35a", "#59ab55", "#479a4a", "#7fca6c"],
    path: ["#565b68", "#4a4f5c", "#666b78", "#3a3e4a"],
    bridge: KOREA_BRIDGE,
  },
};

/** Grass of the seasons that change it; the others keep the theme's. */
export const SEASON_GRASS: Partial<Readonly<Record<Season, readonly string[]>>> = {
  autumn: ["#9a9c4e", "#94964a", "#7a7c3e", "#b6b862"],
  rain: ["#4a8658", "#468054", "#386e46", "#5a9666"],
  snow: ["#eef3f8", "#e6edf5", "#b9c9dc", "#ffffff"],
};

/** A tree crown: dark, main, light, shine, shade. */
export type Crown = readonly [string, string, string, string, string];

export const CROWNS: Readonly<Record<Exclude<Season, "autumn">, Crown>> = {
  summer: ["#245a32", "#2e6e3c", "#4aa556", "#7fd07a", "#1f4d2c"],
  spring: ["#2f7a3c", "#3f964c", "#6cc46a", "#b8f0a0", "#2a6a36"],
  rain: ["#1f4d2c", "#28603a", "#3f8a50", "#62b070", "#193f24"],
  snow: ["#8fa3b8", "#c9d6e6", "#eef3f8", "#ffffff", "#7a8fa6"],
};

export const AUTUMN_CROWNS: readonly Crown[] = [
  ["#a8501c", "#d2702a", "#f09a3a", "#ffd27a", "#8a3e14"],
  ["#8a2a22", "#b8403a", "#dc6a4a", "#ffb08a", "#6e1e1a"],
  ["#a8861c", "#d2ac2a", "#f0cf4a", "#fff0a0", "#8a6c14"],
];

export const CHERRY_PINK = ["#d9769f", "#f7a8c8", "#ffd9e8"] as const;

export const WATER = {
  deep: "#1c4a86",
  shallow: "#3a86c4",
  waveDeep: "#2a5fa3",
  waveShallow: "#5fa8de",
  cliff: "#7a5232",
  cliffLight: "#946642",
  cliffDark: "#5e3d24",
  foam: "#d8ecff",
} as const;

export const LEAF_COLOURS = ["#d2702a", "#b8403a", "#f0cf4a"] as const;
export const SPRING_FLOWERS = ["#ff9fc0", "#fff2a0", "#ffffff"] as const;
export const PETALS = ["#ff9fc0", "#ffffff", "#ffd9e8"] as const;
export const SNOW = { snow: "#eef3f8", edge: "#c9d6e6" } as const;
export const CENTRE_LINE = { usa: "#f2c230", korea: "#f4f6ff" } as const;

/** Window panes: every pane drawn in one of these is a window that can light up at night. */
export const PANES = ["#9fd0ff", "#bfe2ff"] as const;

export const LAMP = {
  post: "#2a2c3a",
  glass: "#ffe08a",
  core: "#fff6dc",
  glow: "#ffb648",
} as const;

export type PlaceState = "clear" | "current" | "open" | "locked";

export const PLACE_COLOURS: Readonly<
  Record<PlaceState, { top: string; front: string; shine: string }>
> = {
  clear: { top: "#2ecc8f", front: "#0e5a3a", shine: "#7ff0c0" },
  current: { top: "#ffb020", front: "#9a6200", shine: "#ffe08a" },
  open: { top: "#c9a45a", front: "#7a5a22", shine: "#f1dca8" },
  locked: { top: "#5a5f85", front: "#2c3050", shine: "#7a7fa8" },
};

export const NIGHT = {
  plain: { colour: "#0a1030", depth: 0.62, glow: 0.1 },
  snow: { colour: "#16307a", depth: 0.46, glow: 0.34 },
} as const;
