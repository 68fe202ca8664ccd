// Benchmark of the query language's regular expressions: the engine's matcher (re2js) against the
// former translation into JavaScript regular expressions, on the same patterns and texts; and a
// search with each pattern over a collection of 1,000 documents on SqliteStore (better-sqlite3).
// Prints a Markdown table. Run: node bench/db/regex.mjs

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createServer } from "vite";
import { loadEngine } from "./engine.mjs";

const DOCS = 1000;
const words = ["word", "palavra", "cat", "dogs", "Bird", "ÁRVORE", "casa", "house", "a1b2", "tree"];
const texts = Array.from(
  { length: DOCS },
  (_, i) => `${words[i % 10]} ${words[(i * 7) % 10]} ${i}`,
);

// [name, pattern, options, texts]: the texts default to the collection's.
const PATTERNS = [
  ["literal", "palavra", ""],
  ["case-insensitive, leading flag", "(?i)bird", ""],
  ["anchored class", "^[a-z]+ [a-z]+ [0-9]+$", ""],
  ["alternation", "\\b(cat|dog|bird)s?\\b", "i"],
  ["Unicode letters", "^\\p{L}+ ", ""],
  ["nested repeat on 18 a's and a b (×20)", "^(a+)+$", "", Array(20).fill(`${"a".repeat(18)}b`)],
  ["nested repeat on 22 a's and a b (×20)", "^(a+)+$", "", Array(20).fill(`${"a".repeat(22)}b`)],
];

// Median milliseconds of `runs` calls after one warm-up call.
function median(runs, fn) {
  fn();
  const out = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    fn();
    out.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  out.sort((a, b) => a - b);
  return out[Math.floor(out.length / 2)];
}

async function medianAsync(runs, fn) {
  await fn();
  const out = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    await fn();
    out.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  out.sort((a, b) => a - b);
  return out[Math.floor(out.length / 2)];
}

const engine = await loadEngine();
const { Ndb, SqliteStore, betterSqliteConnect, compileRegex } = engine;
const loader = await createServer({
  configFile: false,
  root: new URL("../../", import.meta.url).pathname,
  logLevel: "silent",
  appType: "custom",
  server: { middlewareMode: true },
});
const { formerCompileRegex } = await loader.ssrLoadModule("/bench/db/former-regex.ts");

const dir = mkdtempSync(join(tmpdir(), "ndb-regex-"));
const rows = [];
try {
  const db = new Ndb("bench", {
    store: new SqliteStore(betterSqliteConnect(() => join(dir, "r.db"))),
  });
  const coll = db.collection("notes");
  await coll.insert(texts.map((t, i) => ({ _id: `n${i}`, t })));
  for (const [name, pattern, options, own] of PATTERNS) {
    const subjects = own ?? texts;
    const runs = own ? 3 : 30;
    const count = (re) => subjects.filter((s) => re.test(s)).length;
    const re2 = compileRegex(pattern, options);
    const former = formerCompileRegex(pattern, options);
    const hits = [count(re2), count(former)];
    const re2Ms = median(runs, () => count(compileRegex(pattern, options)));
    const formerMs = median(runs, () => count(formerCompileRegex(pattern, options)));
    let searchMs = "";
    if (!own) {
      const query = { t: { $regex: pattern, $options: options } };
      searchMs = (await medianAsync(10, () => coll.search({ query }))).toFixed(2);
    }
    rows.push([name, `\`${pattern}\``, `${hits[0]} / ${hits[1]}`, re2Ms, formerMs, searchMs]);
  }
  await db.close();
} finally {
  rmSync(dir, { recursive: true, force: true });
  await loader.close();
  await engine.close();
}

console.log(
  `Median milliseconds to compile a pattern and test it on ${DOCS} texts (20 for the nested repeats).\n`,
);
console.log(
  "| Pattern | Source | matches re2js / former | re2js ms | former ms | re2js ÷ former | search of 1,000 docs (re2js) ms |",
);
console.log("| --- | --- | --: | --: | --: | --: | --: |");
for (const [name, src, hits, re2Ms, formerMs, searchMs] of rows) {
  console.log(
    `| ${name} | ${src.replace(/\|/g, "\\|")} | ${hits} | ${re2Ms.toFixed(3)} | ${formerMs.toFixed(3)} | ${(re2Ms / formerMs).toPrecision(2)} | ${searchMs} |`,
  );
}
