// Pictures of the map view as the shell's page draws it, for comparing two versions of the drawing
// pixel by pixel: the map code (web/ui/map bundled alone) draws one frame at a few fixed places,
// times and zooms on a 1280 × 780 canvas in the app's page, with a fixed random source.
// Run: bash scripts/with-display.sh node bench/map/shots.mjs OUT_DIR
//      node bench/map/shots.mjs --compare DIR_A DIR_B [DIR_OF_DIFFERENCES]
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createCanvas, loadImage } from "@napi-rs/canvas";
import { freshEnv, launch, screenIs, skipWelcome, waitFor } from "../../e2e/native/harness.mjs";
import { bundleMap, loadMapCode } from "./bundle.mjs";

const W = 1280;
const H = 780;

export const SHOTS = [
  { name: "day-z1", at: "w0-hello", zoom: 1, season: "summer", night: 0, weather: 0 },
  { name: "day-z035", at: "w0-hello", zoom: 0.35, season: "summer", night: 0, weather: 0 },
  { name: "day-z4", at: "w0-hello", zoom: 4, season: "summer", night: 0, weather: 0 },
  { name: "night-rain-z1", at: "w0-hello", zoom: 1, season: "rain", night: 1, weather: 1 },
  { name: "night-rain-z035", at: "w0-hello", zoom: 0.35, season: "rain", night: 1, weather: 1 },
  { name: "night-rain-z4", at: "w0-hello", zoom: 4, season: "rain", night: 1, weather: 1 },
  {
    name: "snow-z1-walked",
    at: "w0-hello",
    zoom: 1,
    season: "snow",
    night: 0,
    weather: 1,
    walk: 3,
  },
  {
    name: "night-rain-z1-walked",
    at: "w0-hello",
    zoom: 1,
    season: "rain",
    night: 1,
    weather: 1,
    walk: 3,
    rest: 0,
  },
  {
    name: "night-rain-z4-walked",
    at: "w0-hello",
    zoom: 4,
    season: "rain",
    night: 1,
    weather: 1,
    walk: 2,
    rest: 0,
  },
  { name: "autumn-z025", at: "w0-hello", zoom: 0.25, season: "autumn", night: 0, weather: 0 },
];

/** Runs in the page: each shot as a PNG data address. */
function drawInPage(shots, w, h) {
  const M = globalThis.TovaluneMap;
  const make = (cw, ch) => {
    const canvas = document.createElement("canvas");
    canvas.width = cw;
    canvas.height = ch;
    return { canvas, ctx: canvas.getContext("2d") };
  };
  const noop = () => {};
  const callbacks = {
    near: noop,
    rest: noop,
    enter: noop,
    pick: noop,
    inspect: noop,
    walk: noop,
    arrive: noop,
  };
  const out = [];
  for (const s of shots) {
    const screen = make(w, h);
    let seed = 12345;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    M.resetMapMemory();
    M.placeAtLevel(s.at);
    const view = new M.MapView({
      callbacks,
      makeSurface: make,
      world: "w0",
      season: s.season,
      look: M.playerLook("woman", "adult"),
      nightLevel: () => s.night,
      reducedMotion: false,
      random,
    });
    view.setWeather(() => s.weather);
    view.resize(w, h);
    for (let i = 0; i < 12 && Math.abs(view.shownZoom - s.zoom) > 0.01; i++)
      view.zoomBy(view.shownZoom < s.zoom ? 1 : -1);
    let t = 0;
    for (let i = 0; i < 120; i++) view.frame((t += 1000 / 60), screen.ctx);
    if (s.walk) {
      view.keyDown("ArrowRight", false);
      for (let i = 0; i < s.walk * 60; i++) view.frame((t += 1000 / 60), screen.ctx);
      view.keyUp("ArrowRight", false);
      for (let i = 0; i < (s.rest ?? 60); i++) view.frame((t += 1000 / 60), screen.ctx);
    }
    out.push({ name: s.name, png: screen.canvas.toDataURL("image/png") });
  }
  return out;
}

async function shoot(dir) {
  const code = await bundleMap();
  const home = freshEnv();
  const app = await launch(home.env);
  try {
    const { browser } = app;
    await waitFor("the map", screenIs(browser, "map"), 20000);
    await skipWelcome(browser);
    await loadMapCode(browser, code);
    await browser.setTimeout({ script: 600000 });
    const shots = await browser.execute(drawInPage, SHOTS, W, H);
    mkdirSync(dir, { recursive: true });
    for (const s of shots) {
      writeFileSync(join(dir, `${s.name}.png`), Buffer.from(s.png.split(",")[1], "base64"));
    }
    console.log(`${shots.length} pictures in ${dir}`);
  } finally {
    await app.close();
    rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

async function pixels(file) {
  const image = await loadImage(readFileSync(file));
  const c = createCanvas(image.width, image.height);
  const g = c.getContext("2d");
  g.drawImage(image, 0, 0);
  return g.getImageData(0, 0, image.width, image.height);
}

/**
 * Counts the pixels that differ between same-named pictures of two folders; with a third folder,
 * writes each pair's differences there in red over the first picture darkened.
 */
async function compare(a, b, marks) {
  for (const name of readdirSync(a).filter((f) => f.endsWith(".png"))) {
    const [pa, pb] = await Promise.all([pixels(join(a, name)), pixels(join(b, name))]);
    const shown = createCanvas(pa.width, pa.height);
    const marked = shown.getContext("2d").createImageData(pa.width, pa.height);
    let differ = 0;
    let box = [Infinity, Infinity, -1, -1];
    for (let i = 0; i < pa.data.length; i += 4) {
      if (
        pa.data[i] !== pb.data[i] ||
        pa.data[i + 1] !== pb.data[i + 1] ||
        pa.data[i + 2] !== pb.data[i + 2] ||
        pa.data[i + 3] !== pb.data[i + 3]
      ) {
        differ++;
        marked.data.set([255, 0, 0, 255], i);
        const p = i / 4;
        const x = p % pa.width;
        const y = Math.floor(p / pa.width);
        box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
      } else {
        marked.data.set([pa.data[i] / 4, pa.data[i + 1] / 4, pa.data[i + 2] / 4, 255], i);
      }
    }
    if (marks !== undefined) {
      mkdirSync(marks, { recursive: true });
      shown.getContext("2d").putImageData(marked, 0, 0);
      writeFileSync(join(marks, name), shown.toBuffer("image/png"));
    }
    console.log(
      `${name}: ${differ} of ${pa.width * pa.height} pixels differ` +
        (differ > 0 ? ` (within x ${box[0]}..${box[2]}, y ${box[1]}..${box[3]})` : ""),
    );
  }
}

const args = process.argv.slice(2);
if (args[0] === "--compare") await compare(args[1], args[2], args[3]);
else await shoot(args[0] ?? "map-shots");
