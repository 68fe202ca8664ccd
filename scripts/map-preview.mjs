// Renders the map's tiles to a PNG for whoever writes a layout: one colour per ground kind,
// buildings, trees, places and characters marked.
//   node scripts/map-preview.mjs [world id | atlas] [out.png] [pixels per tile]
import { writeFileSync } from "node:fs";
import { createCanvas } from "@napi-rs/canvas";
import { createServer } from "vite";

const [which = "atlas", out = `map-${which}.png`, scaleText = "6"] = process.argv.slice(2);
const scale = Number(scaleText);
const root = new URL("../", import.meta.url).pathname;
const vite = await createServer({
  configFile: false,
  root,
  logLevel: "silent",
  appType: "custom",
  server: { middlewareMode: true },
});
try {
  const map = await vite.ssrLoadModule("/web/ui/map/index.ts");
  const m = which === "atlas" ? map.buildAtlas() : map.buildWorld(which);
  const canvas = createCanvas(m.w * scale, m.h * scale);
  const g = canvas.getContext("2d");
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
    g.strokeStyle = "#14162b";
    g.strokeRect(b.x * scale + 0.5, b.y * scale + 0.5, b.w * scale - 1, b.h * scale - 1);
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
  for (const n of m.npcs) {
    g.fillStyle = "#ff00ff";
    g.fillRect(Math.floor(n.x) * scale, Math.floor(n.y) * scale, scale, scale);
  }
  g.fillStyle = "#ffffff";
  for (const r of m.regions.length > 0 ? m.regions : [{ start: m.start }]) {
    g.fillRect(Math.floor(r.start.x) * scale, Math.floor(r.start.y) * scale, scale, scale);
  }
  writeFileSync(out, canvas.toBuffer("image/png"));
  console.log(`${out}: ${m.w} x ${m.h} tiles`);
} finally {
  await vite.close();
}
