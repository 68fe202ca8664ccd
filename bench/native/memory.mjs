// Benchmark of memory: the proportional set size (PSS, from /proc/<pid>/smaps_rollup) of the app
// and every process it started (web and network processes), at the map and after each of three
// lessons played to their result and back to the map, beside WebKitGTK's own MiniBrowser showing
// an empty window, measured in the same run. Fresh configuration folders per start.
// Run: bash scripts/with-display.sh node bench/native/memory.mjs
import { rmSync } from "node:fs";
import {
  freshEnv,
  launch,
  screenIs,
  skipWelcome,
  sleep,
  waitFor,
} from "../../e2e/native/harness.mjs";
import { clickText, openLevelFromMap, playToResult } from "../../e2e/native/lesson-play.mjs";
import { emptyWindowPss, treePss } from "./pss.mjs";

const LESSONS = 3;
const SETTLE_MS = 4000;

// Plays "Hello!" to its result (the first option, a typed answer, or a skip for speech) from the
// map's Worlds list, and goes back to the map.
async function playLesson(browser) {
  await openLevelFromMap(browser, "Hello!");
  await playToResult(browser);
  await waitFor("the way back", () => clickText(browser, "Back to the map"), 10000);
  await waitFor("the map again", screenIs(browser, "map"), 15000);
}

async function tovalune() {
  const home = freshEnv();
  const app = await launch(home.env);
  try {
    await skipWelcome(app.browser);
    await waitFor("the map", screenIs(app.browser, "map"), 20000);
    await sleep(SETTLE_MS);
    const out = [["at the map", await treePss(app.appPid)]];
    for (let i = 1; i <= LESSONS; i++) {
      await playLesson(app.browser);
      await sleep(SETTLE_MS);
      out.push([
        `after ${i} lesson${i > 1 ? "s" : ""}, back at the map`,
        await treePss(app.appPid),
      ]);
    }
    return out;
  } finally {
    await app.close();
    rmSync(home.dirs.base, { recursive: true, force: true });
  }
}

const empty = await emptyWindowPss({ settleMs: SETTLE_MS });
const rows = await tovalune();
const mapPss = rows[0][1];
const f = (x) => x.toFixed(0);
console.log(
  [
    "PSS of all processes in MiB (the app or MiniBrowser and the web and network processes they start).",
    "",
    "| State | PSS MiB | − empty WebKitGTK window | − at the map |",
    "|---|---:|---:|---:|",
    `| MiniBrowser, empty window (the floor) | ${f(empty)} | 0 | |`,
    ...rows.map(
      ([name, pss]) => `| tovalune, ${name} | ${f(pss)} | ${f(pss - empty)} | ${f(pss - mapPss)} |`,
    ),
  ].join("\n"),
);
