// Renders the map to a PNG for whoever writes a layout or a drawing.
//   node scripts/map-preview.mjs [world id | atlas] [out.png] [options]
// Without options: the tiles, one colour per kind, with buildings, places and characters marked.
// --season S    the drawn layers in season S (spring, summer, autumn, rain, snow)
// --hour H      with --season: the night of that hour of the clock over the drawn layers
// --crop X,Y,W,H  a part of the map, in map pixels (drawn layers) or tiles (tile colours)
// --scale N     pixels per tile (tile colours) or per map pixel (drawn layers)
// --at ID       the map view itself, as the learner sees it, with the player placed at place ID
//               (a level id): the focus outline, the labels, the night; with --zoom Z, --size WxH,
//               --season S, --hour H, --touch (no ride hints) and --dx/--dy px (the player moved)
import { writeFileSync } from "node:fs";
import { parseArgs } from "node:util";
import { createCanvas } from "@napi-rs/canvas";
import { createServer } from "vite";

const { values, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    season: { type: "string" },
    hour: { type: "string" },
    crop: { type: "string" },
    scale: { type: "string" },
    at: { type: "string" },
    zoom: { type: "string" },
    size: { type: "string" },
    touch: { type: "boolean" },
    dx: { type: "string" },
    dy: { type: "string" },
  },
});
const [which = "atlas", out = `map-${which}.png`] = positionals;
const root = new URL("../", import.meta.url).pathname;
const vite = await createServer({
  configFile: false,
  root,
  logLevel: "silent",
  appType: "custom",
  server: { middlewareMode: true },
});

function surface(w, h) {
  const canvas = createCanvas(w, h);
  return { canvas, ctx: canvas.getContext("2d") };
}

function tileColours(map, m, scale) {
  const s = surface(m.w * scale, m.h * scale);
  const g = s.ctx;
  const groundColours = ["#2a5d9c", "#e6d28a", "#5fae4e", "#a08060", "#8a5a2a"];
  for (let y = 0; y < m.h; y++) {
    for (let x = 0; x < m.w; x++) {
      const i = y * m.w + x;
      g.fillStyle = m.river[i] ? "#3f86c9" : groundColours[m.ground[i]];
      g.fillRect(x * scale, y * scale, scale, scale);
      const deco = map.decoKind(m.deco[i]);
      if (deco !== undefined) {
        g.fillStyle = deco === "flower" ? "#f07ab0" : deco === "cactus" ? "#2f8040" : "#1f5a28";
        const inset = deco === "flower" ? scale / 3 : scale / 6;
        g.fillRect(x * scale + inset, y * scale + inset, scale - 2 * inset, scale - 2 * inset);
      }
    }
  }
  g.font = `${Math.max(8, scale * 1.4)}px sans-serif`;
  for (const b of m.buildings) {
    g.fillStyle = b.kind === "boat" || b.kind === "plane" ? "#ffffff" : "#7a4a8a";
    g.fillRect(b.x * scale, b.y * scale, b.w * scale, b.h * scale);
    g.fillStyle = "#ffffff";
    g.fillText(b.kind, b.x * scale + 1, (b.y + b.h) * scale - 2);
  }
  for (const p of m.places) {
    g.fillStyle = p.kind === "pad" ? "#ffd23a" : "#ff4a3a";
    g.fillRect(Math.floor(p.x) * scale, Math.floor(p.y) * scale, scale, scale);
    g.fillStyle = "#000000";
    g.fillText(
      p.id.replace(/^w\d-/, ""),
      Math.floor(p.x) * scale,
      Math.floor(p.y) * scale + scale * 2.2,
    );
  }
  g.fillStyle = "#ff00ff";
  for (const n of m.npcs)
    g.fillRect(Math.floor(n.x) * scale, Math.floor(n.y) * scale, scale, scale);
  g.fillStyle = "#ffffff";
  for (const r of m.regions.length > 0 ? m.regions : [{ start: m.start }]) {
    g.fillRect(Math.floor(r.start.x) * scale, Math.floor(r.start.y) * scale, scale, scale);
  }
  return s.canvas;
}

function drawn(map, m, season, hour, crop, scale) {
  const layers = map.drawLayers(m, season, surface);
  const [cx, cy, cw, ch] = crop ?? [0, 0, m.w * 16, m.h * 16];
  const s = surface(cw * scale, ch * scale);
  s.ctx.imageSmoothingEnabled = false;
  s.ctx.drawImage(layers.ground.canvas, cx, cy, cw, ch, 0, 0, cw * scale, ch * scale);
  for (const place of m.places.filter((p) => p.kind === "pad")) {
    s.ctx.save();
    s.ctx.scale(scale, scale);
    s.ctx.translate(-cx, -cy);
    map.drawMarker(s.ctx, place.x * 16 + 8, place.y * 16 + 12, {
      kind: "pad",
      state: "open",
      now: 0,
    });
    s.ctx.restore();
  }
  for (const n of m.npcs) {
    s.ctx.save();
    s.ctx.scale(scale, scale);
    s.ctx.translate(-cx, -cy);
    map.drawCharacter(s.ctx, n.x * 16 + 8, n.y * 16 + 14, n.look, {
      facing: "down",
      walked: 0,
      moving: false,
    });
    s.ctx.restore();
  }
  s.ctx.drawImage(layers.upper.canvas, cx, cy, cw, ch, 0, 0, cw * scale, ch * scale);
  if (hour !== undefined) {
    const date = new Date(2026, 0, 1, Math.floor(hour), Math.round((hour % 1) * 60));
    const lights = [
      ...layers.lamps.map(map.lampLight),
      ...m.places.map((p) => ({ x: p.x * 16, y: p.y * 16, r: map.LIGHT_RADIUS.place })),
    ];
    const mask = surface(cw * scale, ch * scale);
    map.drawNight(s.ctx, mask.ctx, {
      level: map.nightLevel(date),
      season,
      view: { x: cx, y: cy, zoom: scale, w: cw * scale, h: ch * scale },
      lights,
      lamps: layers.lamps.map(map.lampGlass),
      windows: layers.windows,
    });
  }
  return s.canvas;
}

/** Frames of the real view, with the player at a place, zoomed in steps from 1. */
function viewed(map, at, o) {
  const [w, h] = (o.size ?? "960x600").split("x").map(Number);
  const date = new Date(
    2026,
    0,
    1,
    Math.floor(o.hour ?? 12),
    Math.round(((o.hour ?? 12) % 1) * 60),
  );
  map.placeAtLevel(at);
  const world = at.match(/^(w\d)-/)?.[1] ?? "w0";
  const view = new map.MapView({
    callbacks: {
      near() {},
      rest() {},
      enter() {},
      pick() {},
      inspect() {},
      walk() {},
      arrive() {},
    },
    makeSurface: surface,
    world,
    season: o.season ?? "summer",
    look: map.playerLook("woman", "adult"),
    nightLevel: () => (o.hour === undefined ? 0 : map.nightLevel(date)),
    reducedMotion: true,
    random: () => 0.5,
  });
  view.setTouchScreen(Boolean(o.touch));
  view.resize(w, h);
  const zoom = Number(o.zoom ?? 2);
  for (let i = 0; i < 12 && Math.abs(view.shownZoom - zoom) > 0.01; i++)
    view.zoomBy(view.shownZoom < zoom ? 1 : -1);
  const s = surface(w, h);
  let t = 0;
  const steps = (seconds) => {
    for (let i = 0; i < seconds * 60; i++) view.frame((t += 1000 / 60), s.ctx);
  };
  steps(1);
  const dx = Number(o.dx ?? 0);
  const dy = Number(o.dy ?? 0);
  for (const [d, key, speed] of [
    [dx, dx < 0 ? "ArrowLeft" : "ArrowRight", 88],
    [dy, dy < 0 ? "ArrowUp" : "ArrowDown", 88],
  ]) {
    if (d === 0) continue;
    view.keyDown(key, false);
    steps(Math.abs(d) / speed);
    view.keyUp(key, false);
  }
  steps(1.5);
  return s.canvas;
}

try {
  const map = await vite.ssrLoadModule("/web/ui/map/index.ts");
  if (values.at !== undefined) {
    const hour = values.hour === undefined ? undefined : Number(values.hour);
    writeFileSync(out, viewed(map, values.at, { ...values, hour }).toBuffer("image/png"));
    console.log(`${out}: the view at ${values.at}`);
  } else {
    const m = which === "atlas" ? map.buildAtlas() : map.buildWorld(which);
    const crop = values.crop?.split(",").map(Number);
    const canvas =
      values.season === undefined
        ? tileColours(map, m, Number(values.scale ?? 6))
        : drawn(
            map,
            m,
            values.season,
            values.hour === undefined ? undefined : Number(values.hour),
            crop,
            Number(values.scale ?? 2),
          );
    writeFileSync(out, canvas.toBuffer("image/png"));
    console.log(`${out}: ${m.w} x ${m.h} tiles`);
  }
} finally {
  await vite.close();
}
