// The first sync of 10,000 documents and an incremental sync of 10 through the real server,
// on SQLite and (when it can be started) on a throw-away PostgreSQL, beside the same rows
// written by hand-written SQL on the same store (bench/server/sync_floor.cpp).
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { call, onPostgres, root, signInForm, startPlatform } from "../accounts/platform.mjs";

const floorBinary = resolve(root, "build/cmake/bench/server/tovalune_sync_floor");
const DOCUMENTS = 10_000;
const BATCH = 500;
const INCREMENT = 10;
const RUNS = 3;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function card(i, at) {
  return {
    collection: "cards",
    id: `card-${i}`,
    updated_at: at,
    doc: { due: "2026-01-02T00:00:00.000Z", n: i, updated_at: at },
  };
}

/** Signs up on the instance and gives an access token, as the app's sign-in does. */
async function accessToken(platform, email) {
  const { post, exchange } = await signInForm(platform);
  return (await exchange(await post("sign_up", email))).access_token;
}

async function sync(agent, port, token, cursor, changes) {
  const res = await call(agent, port, "POST", "/v1/sync", {
    body: JSON.stringify({ cursor, changes }),
    headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
  });
  if (res.status !== 200) throw new Error(`sync answered ${res.status}: ${res.body}`);
  return JSON.parse(res.body);
}

async function benchOne(label, floorStore) {
  const platform = await startPlatform({ prefix: "tovalune-bench-sync-", sockets: 1 });
  const { agent, port, data } = platform;
  try {
    const first = [];
    const pull = [];
    const incremental = [];
    for (let run = 0; run < RUNS; run += 1) {
      const token = await accessToken(platform, `bench${run}@example.org`);
      const at = "2026-01-01T00:00:00.000Z";
      // The client's first sync: every document, in batches of 500.
      let started = process.hrtime.bigint();
      let cursor = 0;
      for (let from = 0; from < DOCUMENTS; from += BATCH) {
        const batch = Array.from({ length: BATCH }, (_, i) => card(from + i, at));
        cursor = (await sync(agent, port, token, cursor, batch)).cursor;
      }
      first.push(Number(process.hrtime.bigint() - started) / 1e6);
      // Another device's first sync: everything from 0, page by page.
      started = process.hrtime.bigint();
      let other = 0;
      let got = 0;
      for (;;) {
        const answer = await sync(agent, port, token, other, []);
        got += answer.changes.length;
        other = answer.cursor;
        if (!answer.more) break;
      }
      if (got !== DOCUMENTS) throw new Error(`pulled ${got} documents`);
      pull.push(Number(process.hrtime.bigint() - started) / 1e6);
      // Incremental syncs of 10 changed documents each.
      for (let round = 1; round <= 20; round += 1) {
        const later = `2026-01-01T00:${String(round).padStart(2, "0")}:00.000Z`;
        const changes = Array.from({ length: INCREMENT }, (_, i) =>
          card(round * INCREMENT + i, later),
        );
        started = process.hrtime.bigint();
        cursor = (await sync(agent, port, token, cursor, changes)).cursor;
        incremental.push(Number(process.hrtime.bigint() - started) / 1e6);
      }
    }
    const floors = [];
    for (let run = 0; run < RUNS; run += 1) {
      const where = floorStore ?? join(data, `floor-${run}.db`);
      floors.push(
        JSON.parse(
          execFileSync(floorBinary, [where, String(DOCUMENTS), String(INCREMENT)], {
            encoding: "utf8",
          }),
        ),
      );
    }
    return {
      label,
      first: median(first),
      pull: median(pull),
      incremental: median(incremental),
      floorFirst: median(floors.map((f) => f.first_ms)),
      floorIncremental: median(floors.map((f) => f.incremental_ms)),
    };
  } finally {
    await platform.stop();
  }
}

const runs = [await benchOne("SQLite", null)];
// The floor writes its own learner's rows into the same database, after the server's runs.
const onPg = await onPostgres((url) => benchOne("PostgreSQL", url));
if (onPg) runs.push(onPg);

const ms = (x) => x.toFixed(1).padStart(8);
console.log(
  `${DOCUMENTS} documents in batches of ${BATCH}, ${INCREMENT} per incremental sync; medians in ms`,
);
console.log(
  "| Store      | first sync | floor | ÷ floor | pull from 0 | incremental (10) | floor | ÷ floor |",
);
console.log(
  "| ---------- | ---------: | ----: | ------: | ----------: | ---------------: | ----: | ------: |",
);
for (const r of runs) {
  console.log(
    `| ${r.label.padEnd(10)} | ${ms(r.first)} | ${ms(r.floorFirst)} | ${(r.first / r.floorFirst).toFixed(2)} | ${ms(r.pull)} | ${ms(r.incremental)} | ${ms(r.floorIncremental)} | ${(r.incremental / r.floorIncremental).toFixed(2)} |`,
  );
}
