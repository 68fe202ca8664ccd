// drawLayers for the whole atlas and one season (median of 5) beside filling two canvases of the
// same size with one colour; and the per-frame night and weather at 1280 × 780 at zoom 1 and 0.5
// (p95 of 200 frames) beside a frame that only copies the layers.
import { createCanvas } from "@napi-rs/canvas";
import { createServer } from "vite";

const root = new URL("../../", import.meta.url).pathname;
const vite = await createServer({
  configFile: false,
  root,
  logLevel: "silent",
  appType: "custom",
  server: { middlewareMode: true },
});

const surface = (w, h) => {
  const canvas = createCanvas(w, h);
  return { canvas, ctx: canvas.getContext("2d") };
};
const quantile = (xs, q) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

function time(fn, runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn(i);
    times.push(performance.now() - t);
  }
  return times;
}

try {
  const map = await vite.ssrLoadModule("/web/ui/map/index.ts");
  const atlas = map.buildAtlas();
  const W = atlas.w * 16;
  const H = atlas.h * 16;
  let layers;
  const draw = time(() => (layers = map.drawLayers(atlas, "summer", surface)), 5);
  const fill = time(() => {
    for (const s of [surface(W, H), surface(W, H)]) {
      s.ctx.fillStyle = "#5aa457";
      s.ctx.fillRect(0, 0, W, H);
    }
  }, 5);
  console.log(
    `| drawLayers, whole atlas, summer | ${quantile(draw, 0.5).toFixed(0)} ms (median of 5) |`,
  );
  console.log(`| floor: two ${W} × ${H} canvases filled | ${quantile(fill, 0.5).toFixed(0)} ms |`);

  const screen = surface(1280, 780);
  const mask = surface(640, 390);
  const lights = layers.lamps.map(map.lampLight);
  const lamps = layers.lamps.map(map.lampGlass);
  const w0 = atlas.regions[0];
  for (const zoom of [1, 0.5]) {
    const view = { x: w0.x * 16, y: w0.y * 16, zoom, w: 1280, h: 780 };
    const copy = (g) => {
      g.drawImage(layers.ground.canvas, view.x, view.y, 1280 / zoom, 780 / zoom, 0, 0, 1280, 780);
      g.drawImage(layers.upper.canvas, view.x, view.y, 1280 / zoom, 780 / zoom, 0, 0, 1280, 780);
    };
    const floor = time(() => copy(screen.ctx), 200);
    const frame = time((i) => {
      copy(screen.ctx);
      map.drawNight(screen.ctx, mask.ctx, {
        level: 1,
        season: "rain",
        view,
        lights,
        lamps,
        windows: layers.windows,
      });
      map.drawWeather(screen.ctx, {
        season: "rain",
        level: 1,
        t: i / 60,
        w: 1280,
        h: 780,
        night: 1,
      });
    }, 200);
    const extra = frame.map((t, i) => t - floor[i]);
    console.log(
      `| zoom ${zoom}: layers copied (floor) | p50 ${quantile(floor, 0.5).toFixed(2)} | p95 ${quantile(floor, 0.95).toFixed(2)} |`,
    );
    console.log(
      `| zoom ${zoom}: copied + night + rain | p50 ${quantile(frame, 0.5).toFixed(2)} | p95 ${quantile(frame, 0.95).toFixed(2)} | night+weather alone p95 ${quantile(extra, 0.95).toFixed(2)} |`,
    );
  }
} finally {
  await vite.close();
}
