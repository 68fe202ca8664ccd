// Benchmarks of the real shell under Xvfb (run under scripts/with-display.sh):
// - cold start: process start to the splash painted (the page's first contentful paint) and to
//   the map placeholder ready (map screen present, splash gone), beside WebKitGTK's own
//   MiniBrowser started the same way (process start to a driven session);
// - the round trip of a trivial command (auth_mode), beside the bare message channel (a message
//   the shell rejects before any command code).
// Prints Markdown tables for bench/README.md.
import { readFileSync } from "node:fs";
import { freshEnv, launch, sleep } from "../../e2e/native/harness.mjs";

const STARTS = 7;
const CALLS = 1000;
const BATCH = 20;
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

/** The process's start as epoch milliseconds (from /proc, in clock ticks of 10 ms). */
function processStartMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const startTicks = Number(fields[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - startTicks / 100) * 1000;
}

const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

async function appStart() {
  const { env } = freshEnv();
  const app = await launch(env);
  const started = processStartMs(app.appPid);
  const page = await app.browser.executeAsync((done) => {
    const check = () => {
      const ready =
        document.querySelector('[data-screen="map"]') !== null &&
        document.getElementById("splash") === null;
      if (!ready) return requestAnimationFrame(check);
      const paint = performance.getEntriesByName("first-contentful-paint")[0];
      done({
        origin: performance.timeOrigin,
        paint: paint ? paint.startTime : null,
        ready: performance.now(),
      });
    };
    check();
  });
  await app.close();
  await sleep(300);
  return {
    splash: page.paint === null ? null : page.origin + page.paint - started,
    map: page.origin + page.ready - started,
  };
}

async function miniBrowserStart() {
  const { env } = freshEnv();
  const app = await launch(env, { binary: MINIBROWSER, args: ["--automation"] });
  const session = Date.now() - processStartMs(app.appPid);
  await app.close();
  await sleep(300);
  return session;
}

async function roundTrips() {
  const { env } = freshEnv();
  const app = await launch(env);
  const measure = (kind) =>
    app.browser.executeAsync(
      async (which, calls, batch, done) => {
        const channel = window.webkit.messageHandlers.tovalune;
        const once =
          which === "command"
            ? () => window.tovaluneShell.invoke("auth_mode")
            : () => channel.postMessage("{}");
        for (let i = 0; i < 100; i += 1) await once();
        const means = [];
        for (let b = 0; b < calls / batch; b += 1) {
          const t0 = performance.now();
          for (let i = 0; i < batch; i += 1) await once();
          means.push((performance.now() - t0) / batch);
        }
        done(means);
      },
      kind,
      CALLS,
      BATCH,
    );
  const command = await measure("command");
  const channel = await measure("channel");
  await app.close();
  return { command, channel };
}

const starts = [];
const minis = [];
for (let i = 0; i < STARTS; i += 1) {
  starts.push(await appStart());
  minis.push(await miniBrowserStart());
}
const trips = await roundTrips();

const ms = (x) => (x === null ? "n/a" : x.toFixed(0));
const us = (x) => (x * 1000).toFixed(0);
const splash = starts.map((s) => s.splash).filter((x) => x !== null);
const map = starts.map((s) => s.map);
console.log(`\nCold start, ${STARTS} starts each, alternating; milliseconds from process start.\n`);
console.log("| Start | median ms | min ms | max ms |");
console.log("| --- | ---: | ---: | ---: |");
const row = (name, xs) =>
  console.log(`| ${name} | ${ms(median(xs))} | ${ms(Math.min(...xs))} | ${ms(Math.max(...xs))} |`);
row("MiniBrowser (WebKitGTK), to a driven session (the reference)", minis);
row("tovalune, splash painted (first contentful paint)", splash);
row("tovalune, map placeholder ready (splash gone)", map);

console.log(
  `\nRound trip, ${CALLS} sequential calls after 100 warm-up calls; microseconds per call.\n`,
);
console.log("| Call | median µs | p99 µs | median ÷ channel |");
console.log("| --- | ---: | ---: | ---: |");
const channelMedian = median(trips.channel);
for (const [name, xs] of [
  ["bare message channel, rejected message (the reference)", trips.channel],
  ["`auth_mode` through `tovaluneShell.invoke`", trips.command],
]) {
  console.log(
    `| ${name} | ${us(median(xs))} | ${us(quantile(xs, 0.99))} | ${(median(xs) / channelMedian).toFixed(2)} |`,
  );
}
console.log(
  `\nperformance.now() in the page moves in 1 ms steps, so the round-trip rows are medians and 99th ` +
    `percentiles of the mean per call over ${CALLS / BATCH} batches of ${BATCH} calls.`,
);
