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

// The shell rows run in a fresh app instance (its own configuration folder) on a database of
// their own name, opened without carrying the app's default database over to it. The app's page
// keeps its own store, idle at the map while the rows run.
async function shellRows() {
  const code = await bundleDb();
  const home = freshHome();
  const { browser, stop } = await startShell(home);
  try {
    await injectDb(browser, code);
    // The page's own start-up writes are done before anything is timed.
    await new Promise((r) => setTimeout(r, 2000));
    return await browser.execute(
      async (warmup, runs, count, batch) => {
        const stats = (samples) => {
          const s = [...samples].sort((a, b) => a - b);
          const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
          return { median: at(0.5) * 1000, p99: at(0.99) * 1000 };
        };
        // The page's clock moves in steps of about a millisecond, so calls are timed in batches
        // of BATCH and each batch gives its mean per call.
        const timeEach = async (fn, n = runs, per = batch, warm = warmup) => {
          for (let i = 0; i < warm; i++) await fn(i);
          const out = [];
          for (let b = 0; b < n / per; b++) {
            const t0 = performance.now();
            for (let i = 0; i < per; i++) await fn(warm + b * per + i);
            out.push((performance.now() - t0) / per);
          }
          return stats(out);
        };
        const { Ndb, SqliteStore, nativeConnect, indexKey } = globalThis.TovaluneDb;
        const shell = window.tovaluneShell;
        const all = (sql, params) => shell.invoke("ndb_all", { sql, params });
        const run = (sql, params = []) => shell.invoke("ndb_run", { sql, params });
        const db = new Ndb("bench", {
          store: new SqliteStore(nativeConnect(shell, { adopt: false })),
          broadcast: false,
        });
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
        const getSql = "SELECT id, seq, v, doc FROM ndb_docs WHERE c = ? AND id = ?";
        const reads = [
          [
            "`ndb_all` one-row SELECT over the bridge (the floor)",
            await timeEach((i) => all(getSql, ["cards", id(i)])),
          ],
          ["Ndb collection `get` over the bridge", await timeEach((i) => cards.get(id(i)))],
        ];

        // 100 rows of an indexed range: the engine's query against the same rows by one
        // hand-written join of the index entries and the records, each document parsed.
        const window100 = (i) => (i * 37) % (count - 100);
        const rangeSql =
          "SELECT d.id, d.seq, d.v, d.doc FROM ndb_ix x JOIN ndb_docs d ON d.c = x.c AND d.id = x.id " +
          "WHERE x.c = ? AND x.f = ? AND x.k >= ? AND x.k < ?";
        const ranges = [
          [
            "one hand-written `ndb_all` of the 100 rows (the floor)",
            await timeEach(
              async (i) => {
                const lo = window100(i);
                const rows = await all(rangeSql, [
                  "cards",
                  "due",
                  indexKey(lo),
                  indexKey(lo + 100),
                ]);
                if (rows.length !== 100) throw new Error(`range gave ${rows.length} rows`);
                for (const r of rows) JSON.parse(r.doc);
              },
              200,
              5,
              20,
            ),
          ],
          [
            "Ndb query, `due` in [lo, lo + 100)",
            await timeEach(
              async (i) => {
                const lo = window100(i);
                const rows = await cards.query({ due: { $gte: lo, $lt: lo + 100 } }).all();
                if (rows.length !== 100) throw new Error(`query gave ${rows.length} rows`);
              },
              200,
              5,
              20,
            ),
          ],
        ];

        // 200 new documents with one index in one transaction: the engine's insert against a
        // hand-written batch (BEGIN, one INSERT of the records, one of the index entries, COMMIT).
        const ins = db.collection("ins", { indexes: ["due"] });
        let made = 0;
        const batchDocs = () =>
          Array.from({ length: 200 }, () => {
            made++;
            return { _id: `n-${made}`, due: made, front: "word", back: "palavra" };
          });
        const docsSql =
          "INSERT INTO ndb_docs (c, id, seq, v, doc) SELECT 'raw', json_extract(value, '$[0]'), " +
          "json_extract(value, '$[1]'), 1, json_extract(value, '$[2]') FROM json_each(?)";
        const ixSql =
          "INSERT INTO ndb_ix (c, f, k, id) SELECT 'raw', 'due', json_extract(value, '$[0]'), " +
          "json_extract(value, '$[1]') FROM json_each(?)";
        const inserts = [
          [
            "hand-written batch: BEGIN, 2 INSERTs over `json_each`, COMMIT (the floor)",
            await timeEach(
              async () => {
                const docs = batchDocs();
                await run("BEGIN IMMEDIATE");
                await run(docsSql, [
                  JSON.stringify(docs.map((d) => [d._id, d.due, JSON.stringify(d)])),
                ]);
                await run(ixSql, [JSON.stringify(docs.map((d) => [indexKey(d.due), d._id]))]);
                await run("COMMIT");
              },
              60,
              3,
              6,
            ),
          ],
          [
            "Ndb `insert` of 200 documents",
            await timeEach(() => ins.insert(batchDocs()), 60, 3, 6),
          ],
        ];

        // The due count: 2,500 cards, 1,250 of them due.
        const due = db.collection("due", { indexes: ["due", "source"] });
        const nowMs = Date.now();
        await due.insert(
          Array.from({ length: 2500 }, (_, i) => ({
            _id: `due-${i}`,
            due: new Date(nowMs + (i % 2 ? 1 : -1) * (i + 1) * 60_000).toISOString(),
            source: "lesson",
            front: "word",
            back: "palavra",
          })),
        );
        const at = new Date(nowMs).toISOString();
        const countSql =
          "SELECT count(*) AS n FROM ndb_docs WHERE c = ? AND json_extract(doc, '$.due') <= ?";
        const counts = [
          [
            "one `SELECT count(*)` over the bridge (the floor)",
            await timeEach(
              async () => {
                const [row] = await all(countSql, ["due", at]);
                if (row.n !== 1250) throw new Error(`count(*) gave ${row.n}`);
              },
              200,
              10,
              20,
            ),
          ],
          [
            "Ndb `count({due: {$lte: now}})`",
            await timeEach(
              async () => {
                const n = await due.count({ due: { $lte: at } });
                if (n !== 1250) throw new Error(`count gave ${n}`);
              },
              200,
              10,
              20,
            ),
          ],
          [
            "Ndb `search` with `count` (reads every due card; for comparison)",
            await timeEach(
              async () => {
                const r = await due.search({ query: { due: { $lte: at } }, count: true, limit: 1 });
                if (r.total !== 1250) throw new Error(`search gave ${r.total}`);
              },
              20,
              2,
              2,
            ),
          ],
        ];
        await db.close();
        return { reads, ranges, inserts, counts, stepUs: step * 1000 };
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
  for (const [name, s] of shell.reads) push(`shell: ${name}`, s, floor);
  lines.push(
    "",
    `In the shell, performance.now() moves in steps of ${us(shell.stepUs)} µs, so the shell rows are ` +
      `medians and 99th percentiles of the mean per call over batches of calls.`,
  );
  // The shell's own tables: each row beside the floor measured in the same run.
  const table = (title, rows) => {
    const ref = rows[0][1];
    lines.push(
      "",
      title,
      "",
      "| Operation | median µs | p99 µs | median ÷ floor |",
      "|---|---:|---:|---:|",
    );
    for (const [name, s] of rows)
      lines.push(
        `| ${name} | ${us(s.median)} | ${us(s.p99)} | ${(s.median / ref.median).toFixed(2)} |`,
      );
  };
  table("Shell, `get` by id (1,000 documents):", [shell.reads[0], shell.reads[1]]);
  table("Shell, 100-row indexed range (1,000 documents):", shell.ranges);
  table("Shell, insert 200 documents in one transaction:", shell.inserts);
  table("Shell, due count (1,250 due of 2,500 cards):", shell.counts);
}
console.log(lines.join("\n"));
