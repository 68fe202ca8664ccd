// Benchmark of the XP totals: from an XP award to the shared tally the HUD renders from, with a
// year of history (10,000 events) beside the same with no history, in Node over better-sqlite3.
// The reread that each award used to cost (every event read and summed again) is shown beside.
// Run: node bench/db/totals.mjs

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createServer } from "vite";

const RUNS = 200;
const root = new URL("../../", import.meta.url).pathname;
const vite = await createServer({
  configFile: false,
  root,
  logLevel: "silent",
  appType: "custom",
  server: { middlewareMode: true },
});
const { createAppStore, SqliteStore } = await vite.ssrLoadModule("/web/db/index.ts");
const { betterSqliteConnect } = await vite.ssrLoadModule("/web/db/better-sqlite-driver.ts");
const { XpTally } = await vite.ssrLoadModule("/web/ui/progress.ts");
const { awardXp, xpTotals } = await vite.ssrLoadModule("/web/course/index.ts");

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = () => Number(process.hrtime.bigint()) / 1e6;

async function measure(history) {
  const dir = mkdtempSync(join(tmpdir(), "ndb-totals-"));
  const storage = new Map();
  const store = createAppStore({
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, v) },
    store: new SqliteStore(betterSqliteConnect(() => join(dir, "ndb-bench.db"))),
  });
  try {
    const start = Date.now() - 365 * 86_400_000;
    const events = Array.from({ length: history }, (_, i) => ({
      amount: 10,
      reason: "exercise",
      at: new Date(start + Math.floor((i * 365 * 86_400_000) / Math.max(1, history))).toISOString(),
    }));
    for (let i = 0; i < events.length; i += 1000) await store.xp.insert(events.slice(i, i + 1000));
    const tally = new XpTally(store.xp);
    let seen = () => undefined;
    const stop = tally.subscribe(() => seen());
    while (!tally.loaded) await new Promise((r) => setTimeout(r, 5));
    const award = [];
    for (let i = 0; i < RUNS + 10; i++) {
      const before = tally.totals(new Date()).xp;
      const t0 = ms();
      const shown = new Promise((resolve) => {
        seen = () => tally.totals(new Date()).xp > before && resolve();
      });
      await awardXp(store, 10, "exercise");
      await shown;
      if (i >= 10) award.push(ms() - t0);
    }
    stop();
    const reread = [];
    for (let i = 0; i < 20; i++) {
      const t0 = ms();
      const { rows } = await store.xp.search({ fields: ["amount", "at"] });
      xpTotals(rows, new Date());
      reread.push(ms() - t0);
    }
    return { award: median(award), reread: median(reread) };
  } finally {
    await store.db.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

const none = await measure(0);
const year = await measure(10_000);
await vite.close();
const f = (x) => x.toFixed(3);
console.log(
  [
    `XP award to the HUD's tally, median of ${RUNS} awards; milliseconds.`,
    "",
    "| History | award to tally updated ms | ÷ no history | reread of every event ms |",
    "|---|---:|---:|---:|",
    `| none (the floor) | ${f(none.award)} | 1.00 | ${f(none.reread)} |`,
    `| 10,000 events over a year | ${f(year.award)} | ${(year.award / none.award).toFixed(2)} | ${f(year.reread)} |`,
  ].join("\n"),
);
