import type { Look } from "../types";
import { OUTLINE, PLACE_COLOURS } from "./palette";
import type { PlaceState } from "./palette";
import { Painter } from "./painter";
import type { Ctx } from "./painter";

/** The looks of the player by the profile's gender and age. */
export const PLAYER_LOOKS: Readonly<Record<"man" | "woman" | "boy" | "girl", Look>> = {
  man: { hair: "#5a3a22", shirt: "#2ecc8f", skin: "#f2c79a" },
  woman: { hair: "#a8413a", shirt: "#ffb020", skin: "#f2c79a", long: true, skirt: true },
  boy: { hair: "#2a1a04", shirt: "#3f8fd5", skin: "#e8b88a", child: true },
  girl: {
    hair: "#e0a030",
    shirt: "#ff7ab0",
    skin: "#f2c79a",
    long: true,
    skirt: true,
    child: true,
  },
};

/** A tutor who is no character of the map. */
export const PORTRAIT_LOOK: Look = {
  hair: "#7c5cff",
  shirt: "#2ecc8f",
  skin: "#f2c79a",
  long: true,
};

export function playerLook(gender?: string | null, age?: string | null): Look {
  const child = age === "child";
  if (gender === "woman") return child ? PLAYER_LOOKS.girl : PLAYER_LOOKS.woman;
  return child ? PLAYER_LOOKS.boy : PLAYER_LOOKS.man;
}

export type MarkerKind = "pad" | "chest" | "board";

export interface MarkerState {
  readonly kind: MarkerKind;
  readonly state: PlaceState;
  /** Stars earned, shown over a clear chest or board. */
  readonly stars?: number;
  /** Time in milliseconds, for the blink of the current place. */
  readonly now: number;
}

/** A place's marker at its point (map pixels, the bottom middle of the marker). */
export function drawMarker(g: Ctx, x: number, y: number, m: MarkerState): void {
  const p = new Painter(g);
  const c = PLACE_COLOURS[m.state];
  if (m.state === "current" && Math.floor(m.now / 500) % 2 === 0) {
    const alpha = g.globalAlpha;
    g.globalAlpha = alpha * 0.45;
    p.rect(x - 17, y - 24, 34, 34, "#ffe08a");
    g.globalAlpha = alpha;
  }
  if (m.kind === "pad") {
    p.box(x - 14, y - 20, 28, 28, c.front);
    p.rect(x - 13, y - 19, 26, 18, c.top);
    p.rect(x - 11, y - 17, 8, 2, c.shine);
    return;
  }
  if (m.kind === "chest") {
    const open = m.state === "clear";
    p.box(x - 9, y - 12, 18, 12, "#8a5a2a");
    p.rect(x - 8, y - 8, 16, 1, OUTLINE);
    if (open) {
      p.box(x - 9, y - 20, 18, 8, "#6b4423");
      p.rect(x - 6, y - 13, 12, 3, "#ffd23a");
    } else {
      p.box(x - 9, y - 17, 18, 6, "#a06a3a");
    }
    p.box(x - 2, y - 10, 4, 4, m.state === "current" ? "#ffe08a" : c.top);
  } else {
    p.rect(x - 8, y - 4, 2, 6, OUTLINE);
    p.rect(x + 6, y - 4, 2, 6, OUTLINE);
    p.box(x - 11, y - 18, 22, 15, "#8a5a2a");
    p.rect(x - 9, y - 16, 18, 11, "#2a4a3a");
    if (m.state === "current") {
      for (let i = 0; i < 3; i++) p.rect(x - 7, y - 14 + i * 3, 10 + (i % 2) * 4, 1, "#e8f0e8");
    }
    if (m.state === "clear") {
      p.rect(x - 3, y - 10, 2, 2, "#7ff0c0");
      p.rect(x - 1, y - 9, 2, 2, "#7ff0c0");
      p.rect(x + 1, y - 13, 2, 4, "#7ff0c0");
    }
  }
  if (m.state === "clear") {
    for (let i = 0; i < 3; i++) {
      const sx = x - 10 + i * 8;
      const colour = i < (m.stars ?? 0) ? "#ffe08a" : "#5a5f85";
      p.rect(sx - 1, y - 30, 5, 1, OUTLINE);
      p.rect(sx, y - 32, 3, 5, colour);
      p.rect(sx - 1, y - 31, 5, 3, colour);
    }
  }
}

export interface FigurePose {
  readonly facing: "left" | "right" | "up" | "down";
  /** Pixels walked so far: the legs swap every 7. */
  readonly walked: number;
  readonly moving: boolean;
  /** Height above the ground while jumping. */
  readonly lift?: number;
}

/** A character from the feet up: 16 px wide, 24 tall (20 for a child). */
export function drawCharacter(
  g: Ctx,
  x: number,
  y: number,
  look: Look,
  pose: FigurePose,
  scale = 1,
): void {
  const p = new Painter(g);
  const lift = pose.lift ?? 0;
  const shadow = Math.max(4, 12 - lift / 2);
  const alpha = g.globalAlpha;
  g.globalAlpha = alpha * 0.3;
  p.rect(x - shadow / 2, y - 2, shadow, 3, "#000000");
  g.globalAlpha = alpha;
  g.save();
  g.translate(x, y - lift);
  g.scale(scale, scale);
  const h = look.child ? 20 : 24;
  const legH = look.child ? 5 : 7;
  const step = pose.moving || lift > 0 ? Math.floor(pose.walked / 7) % 2 : 0;
  const pants = look.pants ?? "#3a3e5a";
  // Legs.
  p.rect(-4, -legH - 1, 8, legH + 1, OUTLINE);
  p.rect(-3, -legH, 2, legH - (step === 1 ? 1 : 0), pants);
  p.rect(1, -legH, 2, legH - (step === 0 && pose.moving ? 1 : 0), pants);
  // Body, widened by a skirt.
  const bodyTop = -h + 9;
  p.box(-5, bodyTop, 10, -legH - bodyTop + 1, look.shirt);
  if (look.skirt) p.box(-6, -legH - 3, 12, 4, look.shirt);
  // Arms.
  const swing = pose.moving ? (step === 0 ? 1 : -1) : 0;
  p.rect(-7, bodyTop + 1 + swing, 2, 6, OUTLINE);
  p.rect(5, bodyTop + 1 - swing, 2, 6, OUTLINE);
  p.rect(-7, bodyTop + 6 + swing, 2, 1, look.skin);
  p.rect(5, bodyTop + 6 - swing, 2, 1, look.skin);
  // Head and hair.
  p.box(-5, -h, 10, 10, look.skin);
  p.rect(-5, -h, 10, 3, look.hair);
  if (look.long) {
    p.rect(-6, -h + 1, 2, 9, look.hair);
    p.rect(4, -h + 1, 2, 9, look.hair);
  }
  if (pose.facing === "up") {
    p.rect(-4, -h + 2, 8, 6, look.hair);
  } else {
    const eye = pose.facing === "left" ? -3 : pose.facing === "right" ? 1 : -2;
    p.px(eye, -h + 5, OUTLINE);
    if (pose.facing === "down") p.px(eye + 3, -h + 5, OUTLINE);
  }
  g.restore();
}

export type RideKind = "car" | "bike" | "tractor" | "bus";

const RIDE_COLOURS: Readonly<Record<RideKind, string>> = {
  car: "#d83a3a",
  bike: "#3f8fd5",
  tractor: "#2e9a4a",
  bus: "#ffb020",
};

/** A ride at its base point, facing its way. */
export function drawRide(
  g: Ctx,
  x: number,
  y: number,
  kind: RideKind,
  facing: FigurePose["facing"],
): void {
  const p = new Painter(g);
  const colour = RIDE_COLOURS[kind];
  const sideways = facing === "left" || facing === "right";
  const w = kind === "bus" ? 30 : kind === "bike" ? 14 : 18;
  const h = kind === "bus" ? 16 : kind === "bike" ? 9 : 11;
  const alpha = g.globalAlpha;
  g.globalAlpha = alpha * 0.3;
  p.rect(x - w / 2, y - 2, w, 3, "#000000");
  g.globalAlpha = alpha;
  if (kind === "bike") {
    p.disc(x - 4, y - 3, 2, "#2a2a2a");
    p.disc(x + 4, y - 3, 2, "#2a2a2a");
    p.rect(x - 4, y - 6, 8, 1, colour);
    p.rect(x + 2, y - 9, 1, 4, OUTLINE);
    return;
  }
  const bw = sideways ? w : Math.round(w * 0.7);
  p.box(x - bw / 2, y - h, bw, h - 2, colour);
  p.rect(x - bw / 2 + 3, y - h + 2, bw - 6, 3, "#bfe2ff");
  p.box(x - bw / 2 + 2, y - 4, 5, 4, "#2a2a2a");
  p.box(x + bw / 2 - 7, y - 4, 5, 4, "#2a2a2a");
  if (kind === "tractor")
    p.box(x + (facing === "left" ? -bw / 2 : bw / 2 - 4), y - h - 5, 3, 6, "#4a4a4a");
}

/** A boat that bobs on the water and faces its way. */
export function drawBoat(g: Ctx, x: number, y: number, seconds: number, facingLeft = false): void {
  const p = new Painter(g);
  const bob = Math.round(Math.sin((seconds / 1.6) * Math.PI * 2) * 1.5);
  g.save();
  g.translate(x, y + bob);
  if (facingLeft) g.scale(-1, 1);
  p.box(-22, -8, 44, 10, "#a06a3a");
  p.rect(-21, -4, 42, 1, "#7a4e28");
  p.box(-8, -20, 14, 12, "#f4f4f4");
  p.rect(-6, -17, 4, 3, "#9fd0ff");
  p.rect(0, -17, 4, 3, "#9fd0ff");
  p.box(2, -26, 4, 7, "#d83a3a");
  g.restore();
}

/** A plane; in flight it is larger, turned to its heading, with its shadow far below. */
export function drawPlane(g: Ctx, x: number, y: number, heading: number, flying: boolean): void {
  const p = new Painter(g);
  const scale = flying ? 1.35 : 1;
  const body = (colour: string, wing: string) => {
    p.box(-20, -4, 40, 8, colour);
    p.box(-6, -16, 10, 32, wing);
    p.box(-20, -8, 6, 16, wing);
    p.rect(10, -2, 6, 2, "#9fd0ff");
  };
  if (flying) {
    g.save();
    g.translate(x, y + 26);
    g.rotate(heading);
    g.scale(scale, scale);
    const alpha = g.globalAlpha;
    g.globalAlpha = alpha * 0.25;
    p.rect(-20, -4, 40, 8, "#000000");
    p.rect(-6, -16, 10, 32, "#000000");
    g.globalAlpha = alpha;
    g.restore();
  }
  g.save();
  g.translate(x, y);
  g.rotate(heading);
  g.scale(scale, scale);
  body("#f4f6ff", "#c8d0e0");
  g.restore();
}

export interface Puff {
  x: number;
  y: number;
  vx: number;
  vy: number;
  /** Seconds lived and seconds it lives. */
  age: number;
  life: number;
  readonly smoke: boolean;
}

/** A puff of dust or smoke behind a mover, leaving against its direction and upwards. */
export function makePuff(
  x: number,
  y: number,
  facing: FigurePose["facing"],
  smoke: boolean,
  random: () => number,
): Puff {
  const back = smoke ? 15 : 5;
  const dir = { left: [1, 0], right: [-1, 0], up: [0, 1], down: [0, -1] }[facing] as [
    number,
    number,
  ];
  return {
    x: x + dir[0] * back + (random() - 0.5) * 4,
    y: y + dir[1] * back + (random() - 0.5) * 3,
    vx: dir[0] * (20 + random() * 20),
    vy: dir[1] * 10 - 12 - random() * 10,
    age: 0,
    life: 0.5 + random() * 0.3,
    smoke,
  };
}

/** Moves a puff on by one frame; false once it has faded away. */
export function stepPuff(puff: Puff, dt: number): boolean {
  puff.x += puff.vx * dt;
  puff.y += puff.vy * dt;
  puff.vx *= 0.9;
  puff.vy *= 0.9;
  puff.age += dt;
  return puff.age < puff.life;
}

export function drawPuff(g: Ctx, puff: Puff): void {
  const p = new Painter(g);
  const f = Math.min(1, puff.age / puff.life);
  const size = 3 + Math.min(3, Math.floor(f * 4)) * (4 / 3);
  const alpha = g.globalAlpha;
  g.globalAlpha = alpha * (1 - f);
  p.rect(
    puff.x - size / 2 - 1,
    puff.y - size / 2 - 1,
    size + 2,
    size + 2,
    puff.smoke ? "#14161e" : "#6b5a3e",
  );
  p.rect(puff.x - size / 2, puff.y - size / 2, size, size, puff.smoke ? "#4a4e5a" : "#fffaf0");
  g.globalAlpha = alpha;
}
