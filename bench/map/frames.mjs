// Benchmark of the map's frames in the real shell: the JavaScript time of one frame of the map
// view (step and draw onto a 1280 × 780 canvas in the shell's page) while the player walks for
// 10 s at zoom 1, 0.35 and 4, by day and at night with rain, beside a frame that only clears the
// canvas (the floor); then the memory (PSS) of all the app's processes with the map shown, beside
// WebKitGTK's MiniBrowser showing an empty window. Fresh configuration folders per start.
// Run: bash scripts/with-display.sh node bench/map/frames.mjs
import { rmSync } from "node:fs";
import {
  freshEnv,
  launch,
  screenIs,
  skipWelcome,
  sleep,
  waitFor,
} from "../../e2e/native/harness.mjs";
import { emptyWindowPss, treePss } from "../native/pss.mjs";
import { bundleMap, loadMapCode } from "./bundle.mjs";

const W = 1280;
const H = 780;
const SECONDS = 10;
const FPS = 60;
/** The page's clock moves in whole milliseconds: frames are timed in batches of this many. */
const BATCH = 5;
const SETTLE_MS = 4000;

/** Runs in the page: every case's per-frame times in ms (batch means), and the floor's. */
function measureInPage(cases, w, h, seconds, fps, batch, done) {
  const M = globalThis.TovaluneMap;
  const make = (cw, ch) => {
    const canvas = document.createElement("canvas");
    canvas.width = cw;
    canvas.height = ch;
    return { canvas, ctx: canvas.getContext("2d") };
  };
  const screen = make(w, h);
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
  const frames = seconds * fps;
  const quantile = (xs, q) => {
    const s = [...xs].sort((a, b) => a - b);
    return s[Math.min(s.length - 1, Math.floor(q * s.length))];
  };
  const timeFrames = (frame) => {
    const times = [];
    let t = 0;
    for (let i = 0; i < frames; i += batch) {
      const start = performance.now();
      for (let k = 0; k < batch; k++) frame((t += 1000 / fps));
      times.push((performance.now() - start) / batch);
    }
    return { p50: quantile(times, 0.5), p95: quantile(times, 0.95), frames };
  };
  const out = [];
  const floor = timeFrames(() => {
    screen.ctx.fillStyle = "#1c4a86";
    screen.ctx.fillRect(0, 0, w, h);
  });
  out.push({ name: "clear the canvas only (the floor)", ...floor });
  for (const c of cases) {
    M.resetMapMemory();
    M.placeAtLevel("w0-hello");
    const view = new M.MapView({
      callbacks,
      makeSurface: make,
      world: "w0",
      season: c.season,
      look: M.playerLook("woman", "adult"),
      nightLevel: () => c.night,
      reducedMotion: false,
    });
    view.setWeather(() => c.weather);
    view.resize(w, h);
    // The zoom steps from 1 to the case's zoom, re-centred on the player.
    for (let i = 0; i < 12 && Math.abs(view.shownZoom - c.zoom) > 0.01; i++)
      view.zoomBy(view.shownZoom < c.zoom ? 1 : -1);
    let t = 0;
    for (let i = 0; i < fps; i++) view.frame((t += 1000 / fps), screen.ctx);
    // Walks east for half the time and back west, so the player never stands against a wall.
    let n = 0;
    view.keyDown("ArrowRight", false);
    const result = timeFrames(() => {
      if (n++ === frames / 2) {
        view.keyUp("ArrowRight", false);
        view.keyDown("ArrowLeft", false);
      }
      view.frame((t += 1000 / fps), screen.ctx);
    });
    view.keyUp("ArrowLeft", false);
    out.push({ name: c.name, moved: view.playerPosition, ...result });
  }
  done(out);
}

const CASES = [
  { name: "zoom 1, day", zoom: 1, season: "summer", night: 0, weather: 0 },
  { name: "zoom 0.35, day", zoom: 0.35, season: "summer", night: 0, weather: 0 },
  { name: "zoom 4, day", zoom: 4, season: "summer", night: 0, weather: 0 },
  { name: "zoom 1, night with rain", zoom: 1, season: "rain", night: 1, weather: 1 },
  { name: "zoom 0.35, night with rain", zoom: 0.35, season: "rain", night: 1, weather: 1 },
  { name: "zoom 4, night with rain", zoom: 4, season: "rain", night: 1, weather: 1 },
];

async function tovalune(code) {
  const home = freshEnv();
  const app = await launch(home.env);
  try {
    const { browser } = app;
    await browser.setWindowSize(W, H).catch(() => undefined);
    await waitFor("the map", screenIs(browser, "map"), 20000);
    await skipWelcome(browser);
    await waitFor(
      "the map to draw and rest",
      () =>
        browser.execute(() =>
          Boolean(document.querySelector(".map-screen__canvas")?.dataset.camera),
        ),
      20000,
    );
    await sleep(SETTLE_MS);
    const pss = await treePss(app.appPid);
    const shown = await browser.execute(() => {
      const c = document.querySelector(".map-screen__canvas");
      return `${c?.width} × ${c?.height}`;
    });
    await loadMapCode(browser, code);
    await browser.setTimeout({ script: 600000 });
    const rows = await browser.executeAsync(measureInPage, CASES, W, H, SECONDS, FPS, BATCH);
    return { pss, shown, rows };
  } finally {
    // A web process that hangs on the way out is ended by the harness; the times stand.
    await app.close().catch((err) => console.error(`closing the app: ${err.message}`));
    rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const code = await bundleMap();
const empty = await emptyWindowPss({ settleMs: SETTLE_MS, width: W, height: H });
const { pss, shown, rows } = await tovalune(code);
const floor = rows[0];
const f1 = (x) => x.toFixed(2);
console.log(
  [
    `JavaScript time per frame in ms, ${SECONDS} s of walking at ${FPS} frames a second on a ${W} × ${H} canvas`,
    `(means of batches of ${BATCH} frames; the page's clock moves in whole ms). The app's own map canvas: ${shown}.`,
    "",
    "| Frame | p50 ms | p95 ms | p95 − floor p95 |",
    "|---|---:|---:|---:|",
    ...rows.map(
      (r) =>
        `| ${r.name} | ${f1(r.p50)} | ${f1(r.p95)} | ${r === floor ? "" : f1(r.p95 - floor.p95)} |`,
    ),
    "",
    "| Memory | PSS MiB | − empty window |",
    "|---|---:|---:|",
    `| MiniBrowser, empty window (the floor) | ${empty.toFixed(0)} | 0 |`,
    `| tovalune, the map shown and resting | ${pss.toFixed(0)} | ${(pss - empty).toFixed(0)} |`,
  ].join("\n"),
);
