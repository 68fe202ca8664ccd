// Where a frame of the map's view spends its time, in the real shell's page: the same walk as
// frames.mjs (10 s at 60 frames a second on a 1280 × 780 canvas), with every stage of the draw
// timed on its own (its own time, without the stages it calls) and, in a second pass, every
// call on a 2D context counted and timed by the stage that made it. The page's clock moves in
// whole milliseconds; over thousands of calls the sums are still the true time on average.
// Run: bash scripts/with-display.sh node bench/map/profile.mjs [case name ...]
import { rmSync } from "node:fs";
import { freshEnv, launch, screenIs, skipWelcome, waitFor } from "../../e2e/native/harness.mjs";
import { bundleMap, loadMapCode } from "./bundle.mjs";

const W = 1280;
const H = 780;
const SECONDS = 10;
const FPS = 60;

/** Runs in the page: per case, the mean frame, each stage's own time and the context calls. */
function profileInPage(cases, w, h, seconds, fps, done) {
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

  // Own time per stage: the clock is read at every change of stage.
  let own = {};
  let stack = [];
  let current = "frame";
  let last = 0;
  const mark = () => {
    const now = performance.now();
    own[current] = (own[current] ?? 0) + now - last;
    last = now;
  };
  const enter = (label) => {
    mark();
    stack.push(current);
    current = label;
  };
  const leave = () => {
    mark();
    current = stack.pop();
  };
  /** A stage that runs from here to the end of the method that is running. */
  const switchTo = (label) => {
    mark();
    current = label;
  };
  const wrap = (proto, name, label) => {
    const f = proto[name];
    if (typeof f !== "function") return;
    proto[name] = function (...args) {
      enter(label);
      try {
        return f.apply(this, args);
      } finally {
        leave();
      }
    };
  };
  const P = M.MapView.prototype;
  for (const name of [
    "step",
    "draw",
    "chunksShown",
    "drawFigures",
    "labelLayout",
    "drawLabelList",
    "drawHighlight",
    "sameMask",
    "cutFocus",
    "drawRideHint",
  ])
    wrap(P, name, name);
  for (const name of ["copy", "prepareOne", "trim"])
    wrap(M.ChunkCache.prototype, name, `chunks.${name}`);
  wrap(M.Wildlife.prototype, "draw", "wildlife.draw");

  // Context calls by stage: count and time of each method and each state set.
  let calls = {};
  let counting = false;
  const C = CanvasRenderingContext2D.prototype;
  const tally = (key, ms) => {
    const k = `${current} ${key}`;
    const e = (calls[k] ??= { n: 0, ms: 0 });
    e.n++;
    e.ms += ms;
  };
  for (const name of Object.getOwnPropertyNames(C)) {
    const d = Object.getOwnPropertyDescriptor(C, name);
    if (d === undefined || name === "constructor" || name === "canvas") continue;
    if (typeof d.value === "function") {
      const f = d.value;
      C[name] = function (...args) {
        if (!counting) return f.apply(this, args);
        const s = performance.now();
        const r = f.apply(this, args);
        tally(name, performance.now() - s);
        return r;
      };
    } else if (d.set !== undefined) {
      const set = d.set;
      Object.defineProperty(C, name, {
        ...d,
        set(v) {
          if (!counting) {
            set.call(this, v);
            return;
          }
          const s = performance.now();
          set.call(this, v);
          tally(`${name}=`, performance.now() - s);
        },
      });
    }
  }

  const out = [];
  for (const c of cases) {
    const run = (pass) => {
      // The warm-up's stages go to a record of their own, not to the last pass's.
      own = {};
      counting = false;
      M.resetMapMemory();
      M.placeAtLevel("w0-hello");
      const view = new M.MapView({
        callbacks,
        makeSurface: make,
        world: "w0",
        season: c.season,
        look: M.playerLook("woman", "adult"),
        nightLevel: () => {
          switchTo("night");
          return c.night;
        },
        reducedMotion: false,
      });
      view.setWeather(() => {
        switchTo("weather");
        return c.weather;
      });
      view.resize(w, h);
      for (let i = 0; i < 12 && Math.abs(view.shownZoom - c.zoom) > 0.01; i++)
        view.zoomBy(view.shownZoom < c.zoom ? 1 : -1);
      let t = 0;
      for (let i = 0; i < fps; i++) view.frame((t += 1000 / fps), screen.ctx);
      own = {};
      calls = {};
      stack = [];
      current = "frame";
      counting = pass === "calls";
      view.keyDown("ArrowRight", false);
      last = performance.now();
      const start = last;
      for (let n = 0; n < frames; n++) {
        if (n === frames / 2) {
          view.keyUp("ArrowRight", false);
          view.keyDown("ArrowLeft", false);
        }
        view.frame((t += 1000 / fps), screen.ctx);
      }
      mark();
      const total = performance.now() - start;
      counting = false;
      view.keyUp("ArrowLeft", false);
      return { total, own, calls };
    };
    const stages = run("stages");
    const traced = run("calls");
    out.push({
      name: c.name,
      frameMs: stages.total / frames,
      own: Object.fromEntries(Object.entries(stages.own).map(([k, v]) => [k, v / frames])),
      tracedFrameMs: traced.total / frames,
      calls: Object.fromEntries(
        Object.entries(traced.calls).map(([k, v]) => [k, { n: v.n / frames, ms: v.ms / frames }]),
      ),
    });
  }
  done(out);
}

const CASES = [
  { name: "zoom 1, day", zoom: 1, season: "summer", night: 0, weather: 0 },
  { name: "zoom 1, night with rain", zoom: 1, season: "rain", night: 1, weather: 1 },
  { name: "zoom 1, night", zoom: 1, season: "rain", night: 1, weather: 0 },
  { name: "zoom 1, rain", zoom: 1, season: "rain", night: 0, weather: 1 },
  { name: "zoom 0.35, night with rain", zoom: 0.35, season: "rain", night: 1, weather: 1 },
  { name: "zoom 4, night with rain", zoom: 4, season: "rain", night: 1, weather: 1 },
];

function print(rows) {
  const f2 = (x) => x.toFixed(3);
  for (const r of rows) {
    console.log(
      `\n## ${r.name}: ${f2(r.frameMs)} ms a frame (${f2(r.tracedFrameMs)} with calls traced)`,
    );
    console.log("| Stage (own time) | ms a frame |\n|---|---:|");
    for (const [k, v] of Object.entries(r.own).sort((a, b) => b[1] - a[1]))
      console.log(`| ${k} | ${f2(v)} |`);
    console.log("\n| Stage and context call | calls a frame | ms a frame |\n|---|---:|---:|");
    for (const [k, v] of Object.entries(r.calls)
      .sort((a, b) => b[1].ms - a[1].ms)
      .slice(0, 40))
      console.log(`| ${k} | ${v.n.toFixed(1)} | ${f2(v.ms)} |`);
  }
}

const wanted = process.argv.slice(2);
const cases = wanted.length === 0 ? CASES : CASES.filter((c) => wanted.includes(c.name));
const code = await bundleMap();
const home = freshEnv();
const app = await launch(home.env);
try {
  const { browser } = app;
  await browser.setWindowSize(W, H).catch(() => undefined);
  await waitFor("the map", screenIs(browser, "map"), 20000);
  await skipWelcome(browser);
  await loadMapCode(browser, code);
  await browser.setTimeout({ script: 600000 });
  print(await browser.executeAsync(profileInPage, cases, W, H, SECONDS, FPS));
} finally {
  // A web process that hangs on the way out is ended by the harness; the times stand.
  await app.close().catch((err) => console.error(`closing the app: ${err.message}`));
  rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
