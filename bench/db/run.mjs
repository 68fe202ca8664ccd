// Benchmark of document reads: in Node, a `get` on SqliteStore (and through Ndb) over better-sqlite3
// against the raw SELECT on the same file (the floor); in the real shell, ndb_all for a one-row
// SELECT and a document `get` through Ndb over the bridge. Prints a Markdown table.
// Run: bash scripts/with-display.sh node bench/db/run.mjs   (--node-only skips the shell)

import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bundleDb, freshHome, injectDb, startShell } from "../../e2e/native/ndb-shell.mjs";
import { loadEngine } from "./engine.mjs";

const WARMUP = 500;
const RUNS = 5000;
const DOCS = 1000;
const BATCH = 25;
const GET_SQL = "SELECT id, seq, v, doc FROM ndb_docs WHERE c = ? AND id = ?";

function stats(samplesMs) {
  const s = [...samplesMs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5) * 1000, p99: at(0.99) * 1000 };
}

async function timeEach(fn) {
  for (let i = 0; i < WARMUP; i++) await fn(i);
  const out = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = process.hrtime.bigint();
    await fn(i);
    out.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return stats(out);
}

async function nodeRows() {
  const engine = await loadEngine();
  const { SqliteStore, Ndb, betterSqliteConnect } = engine;
  const dir = mkdtempSync(join(tmpdir(), "ndb-bench-"));
  const file = join(dir, "ndb-bench.db");
  try {
    const db = new Ndb("bench", { store: new SqliteStore(betterSqliteConnect(() => file)) });
    const cards = db.collection("cards", { indexes: ["due"] });
    const docs = Array.from({ length: DOCS }, (_, i) => ({
      _id: `card-${i}`,
      due: i,
      front: "word",
      back: "palavra",
    }));
    await cards.insert(docs);
    const store = new SqliteStore(betterSqliteConnect(() => file));
    await store.open("bench");
    const raw = new Database(file, { readonly: true });
    const stmt = raw.prepare(GET_SQL);
    const id = (i) => `card-${(i * 7919) % DOCS}`;
    const rows = [
      [
        "raw SELECT (better-sqlite3, prepared; the floor)",
        await timeEach((i) => stmt.get("cards", id(i))),
      ],
      [
        "SqliteStore `get` in a read transaction",
        await timeEach((i) => store.tx(false, (t) => t.get("cards", id(i)))),
      ],
      ["Ndb collection `get`", await timeEach((i) => cards.get(id(i)))],
    ];
    raw.close();
    await store.close();
    await db.close();
    return rows;
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await engine.close();
  }
}

async function shellRows() {
  const code = await bundleDb();
  const home = freshHome();
  const { browser, stop } = await startShell(home);
  try {
    await injectDb(browser, code);
    return await browser.execute(
      async (warmup, runs, count, batch) => {
        const stats = (samples) => {
          const s = [...samples].sort((a, b) => a - b);
          const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
          return { median: at(0.5) * 1000, p99: at(0.99) * 1000 };
        };
        // The page's clock moves in steps of about a millisecond, so calls are timed in batches
        // of BATCH and each batch gives its mean per call.
        const timeEach = async (fn) => {
          for (let i = 0; i < warmup; i++) await fn(i);
          const out = [];
          for (let b = 0; b < runs / batch; b++) {
            const t0 = performance.now();
            for (let i = 0; i < batch; i++) await fn(b * batch + i);
            out.push((performance.now() - t0) / batch);
          }
          return stats(out);
        };
        const { Ndb, SqliteStore, nativeConnect } = globalThis.TovaluneDb;
        const shell = window.tovaluneShell;
        const db = new Ndb("bench", { store: new SqliteStore(nativeConnect(shell)) });
        const cards = db.collection("cards", { indexes: ["due"] });
        await cards.insert(
          Array.from({ length: count }, (_, i) => ({
            _id: `card-${i}`,
            due: i,
            front: "word",
            back: "palavra",
          })),
        );
        const id = (i) => `card-${(i * 7919) % count}`;
        // The step of the page's clock, reported beside the numbers.
        let step = Infinity;
        for (let i = 0; i < 1000; i++) {
          const a = performance.now();
          let b = performance.now();
          while (b === a) b = performance.now();
          step = Math.min(step, b - a);
        }
        const sql = "SELECT id, seq, v, doc FROM ndb_docs WHERE c = ? AND id = ?";
        const rows = [
          [
            "shell: `ndb_all` one-row SELECT over the bridge",
            await timeEach((i) => shell.invoke("ndb_all", { sql, params: ["cards", id(i)] })),
          ],
          ["shell: Ndb collection `get` over the bridge", await timeEach((i) => cards.get(id(i)))],
        ];
        await db.close();
        return { rows, stepUs: step * 1000 };
      },
      WARMUP,
      RUNS,
      DOCS,
      BATCH,
    );
  } finally {
    await stop();
    rmSync(home.dirs.base, { recursive: true, force: true });
  }
}

const us = (x) => x.toFixed(1);
const nodeResult = await nodeRows();
const floor = nodeResult[0][1];
const lines = [
  `${RUNS} reads each after ${WARMUP} warm-up reads, ${DOCS} documents, random ids; times in microseconds.`,
  "",
  "| Read | median µs | p99 µs | median ÷ floor | p99 ÷ floor |",
  "|---|---:|---:|---:|---:|",
];
const push = (name, s, ref) =>
  lines.push(
    `| ${name} | ${us(s.median)} | ${us(s.p99)} | ${(s.median / ref.median).toFixed(1)} | ${(s.p99 / ref.p99).toFixed(1)} |`,
  );
for (const [name, s] of nodeResult) push(name, s, floor);
if (!process.argv.includes("--node-only")) {
  const shell = await shellRows();
  for (const [name, s] of shell.rows) push(name, s, floor);
  lines.push(
    "",
    `In the shell, performance.now() moves in steps of ${us(shell.stepUs)} µs, so the shell rows are ` +
      `medians and 99th percentiles of the mean per call over batches of ${BATCH} calls.`,
  );
}
console.log(lines.join("\n"));
