// Benchmark of queries and writes: the engine on SqliteStore over better-sqlite3, each operation
// beside the equivalent hand-written SQL on the same file (the floor), for collections of 1,000,
// 10,000 and 100,000 documents. Prints Markdown tables.
// Run: node bench/db/queries.mjs   (--sizes=1000,10000 to choose the sizes)

import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadEngine } from "./engine.mjs";

const sizesArg = process.argv.find((a) => a.startsWith("--sizes="));
const SIZES = sizesArg ? sizesArg.slice(8).split(",").map(Number) : [1000, 10000, 100000];
const PAGE = 20;

const { Ndb, SqliteStore, indexKey, betterSqliteConnect, close } = await loadEngine();

const makeDoc = (i) => ({
  _id: `card-${String(i).padStart(6, "0")}`,
  deck: `deck-${i % 100}`,
  due: i,
  free: i % 1000,
  front: "word",
  back: "palavra",
});

// Median milliseconds of `runs` calls after one warm-up call.
async function median(runs, fn) {
  await fn(0);
  const out = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    await fn(i + 1);
    out.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  out.sort((a, b) => a - b);
  return out[Math.floor(out.length / 2)];
}

async function once(fn) {
  const t0 = process.hrtime.bigint();
  await fn();
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// The same inserts by hand: the record and its two index entries per document, one transaction.
function rawInsert(raw, docs) {
  const putDoc = raw.prepare("INSERT INTO ndb_docs (c, id, seq, v, doc) VALUES (?, ?, ?, 1, ?)");
  const putIx = raw.prepare("INSERT INTO ndb_ix (c, f, k, id) VALUES (?, ?, ?, ?)");
  raw.transaction(() => {
    docs.forEach((d, i) => {
      putDoc.run("cards", d._id, i + 1, JSON.stringify(d));
      putIx.run("cards", "deck", indexKey(d.deck), d._id);
      putIx.run("cards", "due", indexKey(d.due), d._id);
    });
  })();
}

async function measure(n) {
  const dir = mkdtempSync(join(tmpdir(), "ndb-queries-"));
  const file = join(dir, "ndb-bench.db");
  const floorFile = join(dir, "ndb-floor.db");
  const rows = [];
  try {
    const docs = Array.from({ length: n }, (_, i) => makeDoc(i));
    const db = new Ndb("bench", {
      store: new SqliteStore(betterSqliteConnect(() => file)),
      broadcast: false,
    });
    const cards = db.collection("cards", { indexes: ["deck", "due"] });
    await cards.count({ _id: "none" }); // opens the store and checks the layout first

    // The floor of the insert runs on a file of its own with the same schema.
    const floorStore = new SqliteStore(betterSqliteConnect(() => floorFile));
    await floorStore.open("floor");
    await floorStore.close();
    const floorDb = new Database(floorFile);
    rows.push([
      "insert all in one transaction",
      await once(() => cards.insert(docs)),
      await once(() => rawInsert(floorDb, docs)),
    ]);
    floorDb.close();

    const raw = new Database(file, { readonly: true });
    const runs = Math.max(5, Math.min(200, Math.floor(200_000 / n)));
    const pick = (i) => (i * 7919) % n;

    const getSql = raw.prepare("SELECT id, seq, v, doc FROM ndb_docs WHERE c = ? AND id = ?");
    rows.push([
      "`get` by id",
      await median(200, (i) => cards.get(makeDoc(pick(i))._id)),
      await median(200, (i) => {
        const r = getSql.get("cards", makeDoc(pick(i))._id);
        return { _v: r.v, ...JSON.parse(r.doc) };
      }),
    ]);

    const byIndex = raw.prepare(
      "SELECT d.v, d.doc FROM ndb_ix i JOIN ndb_docs d ON d.c = i.c AND d.id = i.id " +
        "WHERE i.c = ? AND i.f = ? AND i.k >= ? AND i.k < ? ORDER BY d.seq",
    );
    const parse = (list) => list.map((r) => ({ _v: r.v, ...JSON.parse(r.doc) }));
    rows.push([
      `equality on an indexed field (${n / 100} rows)`,
      await median(runs, (i) => cards.search({ query: { deck: `deck-${i % 100}` } })),
      await median(runs, (i) => {
        const k = indexKey(`deck-${i % 100}`);
        return parse(byIndex.all("cards", "deck", k, `${k}\u0000`));
      }),
    ]);

    rows.push([
      "number range on an indexed field (100 rows)",
      await median(runs, (i) => {
        const lo = pick(i) % (n - 100);
        return cards.search({ query: { due: { $gte: lo, $lt: lo + 100 } } });
      }),
      await median(runs, (i) => {
        const lo = pick(i) % (n - 100);
        return parse(byIndex.all("cards", "due", indexKey(lo), indexKey(lo + 100)));
      }),
    ]);

    const scanRuns = Math.max(3, Math.min(50, Math.floor(50_000 / n)));
    const scanSql = raw.prepare(
      "SELECT v, doc FROM ndb_docs WHERE c = ? AND json_extract(doc, '$.free') = ? ORDER BY seq",
    );
    rows.push([
      `full-scan filter (${n / 1000} rows)`,
      await median(scanRuns, (i) => cards.search({ query: { free: i % 1000 } })),
      await median(scanRuns, (i) => parse(scanSql.all("cards", i % 1000))),
    ]);

    const first = await cards.search({ sort: { due: -1 }, limit: PAGE });
    const pageSql = raw.prepare(
      "SELECT v, doc FROM ndb_docs WHERE c = ? AND json_extract(doc, '$.due') < ? " +
        "ORDER BY json_extract(doc, '$.due') DESC, id DESC LIMIT ?",
    );
    const cut = first.rows[first.rows.length - 1].due;
    rows.push([
      `sorted page of ${PAGE} after a cursor`,
      await median(scanRuns, () =>
        cards.search({ sort: { due: -1 }, limit: PAGE, after: first.next }),
      ),
      await median(scanRuns, () => parse(pageSql.all("cards", cut, PAGE))),
    ]);

    raw.close();
    await db.close();
    return rows;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const results = new Map();
for (const n of SIZES) results.set(n, await measure(n));
await close();

const ms = (x) => (x < 10 ? x.toFixed(3) : x.toFixed(1));
const lines = [
  "Median milliseconds per operation (the insert is timed once); the floor is hand-written SQL through",
  "better-sqlite3 on the same file (the insert's floor on a second file with the same schema).",
  "",
  "| Documents | Operation | ndb ms | SQL floor ms | ndb ÷ floor |",
  "|---:|---|---:|---:|---:|",
];
for (const [n, rows] of results) {
  for (const [name, engine, floor] of rows) {
    lines.push(
      `| ${n} | ${name} | ${ms(engine)} | ${ms(floor)} | ${(engine / floor).toFixed(1)} |`,
    );
  }
}
if (SIZES.length > 1) {
  const a = SIZES[0];
  const b = SIZES[SIZES.length - 1];
  lines.push("", `Growth from ${a} to ${b} documents (${b / a}× the documents), ndb time ratio:`);
  results.get(a).forEach(([name, engine], i) => {
    const later = results.get(b)[i][1];
    lines.push(`- ${name}: ${(later / engine).toFixed(1)}×`);
  });
}
console.log(lines.join("\n"));
