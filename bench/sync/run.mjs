// The first sync of 10,000 documents and an incremental sync of 10 through the real server,
// on SQLite and (when it can be started) on a throw-away PostgreSQL, beside the same rows
// written by hand-written SQL on the same store (bench/server/sync_floor.cpp).
import { spawn, execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { Agent, request } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { freePort } from "../../e2e/free-port.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const root = resolve(here, "../..");
const serverBinary = resolve(root, "build/cmake/server/tovalune-server");
const floorBinary = resolve(root, "build/cmake/bench/server/tovalune_sync_floor");
const DOCUMENTS = 10_000;
const BATCH = 500;
const INCREMENT = 10;
const RUNS = 3;
const REDIRECT = "tovalune://auth";

function call(agent, port, method, path, { body, headers = {} } = {}) {
  return new Promise((done, fail) => {
    const req = request({ host: "127.0.0.1", port, method, path, agent, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () =>
        done({
          status: res.statusCode,
          headers: res.headers,
          body: Buffer.concat(chunks).toString(),
        }),
      );
    });
    req.on("error", fail);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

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
async function accessToken(agent, port, pk, id, email) {
  const site = `/s/${id}`;
  const verifier = randomBytes(32).toString("base64url");
  const challenge = createHash("sha256").update(verifier).digest("base64url");
  const q = new URLSearchParams({
    redirect_uri: REDIRECT,
    code_challenge: challenge,
    code_challenge_method: "S256",
  });
  const page = await call(agent, port, "GET", `${site}/sign-in?${q}`);
  const csrfCookie = /tv_csrf=([^;]+)/.exec(page.headers["set-cookie"].join("; "))[1];
  const csrf = /name="csrf" value="([^"]+)"/.exec(page.body)[1];
  const form = new URLSearchParams({
    csrf,
    redirect_uri: REDIRECT,
    code_challenge: challenge,
    code_challenge_method: "S256",
    action: "sign_up",
    email,
    password: "violet harbor lantern",
  }).toString();
  const done = await call(agent, port, "POST", `${site}/sign-in`, {
    body: form,
    headers: {
      "content-type": "application/x-www-form-urlencoded",
      cookie: `tv_csrf=${csrfCookie}`,
    },
  });
  const code = new URL(done.headers.location).searchParams.get("code");
  const res = await call(agent, port, "POST", `${site}/api/v1/sessions/exchange`, {
    body: JSON.stringify({ code, code_verifier: verifier, redirect_uri: REDIRECT }),
    headers: { "content-type": "application/json", "x-zarvo-publishable-key": pk },
  });
  return JSON.parse(res.body).data.access_token;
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
  const data = await mkdtemp(join(tmpdir(), "tovalune-bench-sync-"));
  const made = execFileSync(serverBinary, ["--data", data, "--new-instance"], {
    encoding: "utf8",
  });
  const pk = /^publishable key (\S+)$/m.exec(made)[1];
  const id = /^instance (\S+)/m.exec(made)[1];
  const port = await freePort();
  const child = spawn(
    serverBinary,
    ["--listen", `127.0.0.1:${port}`, "--data", data, "--accounts", "on"].concat([
      "--speaker",
      "off",
      "--listener",
      "off",
      "--coach",
      "off",
    ]),
    { stdio: "ignore" },
  );
  const agent = new Agent({ keepAlive: true, maxSockets: 1 });
  try {
    for (let i = 0; i < 100; i += 1) {
      try {
        if ((await call(agent, port, "GET", "/v1/status")).status === 200) break;
      } catch {
        // not listening yet
      }
      await new Promise((ok) => setTimeout(ok, 100));
    }
    const first = [];
    const pull = [];
    const incremental = [];
    for (let run = 0; run < RUNS; run += 1) {
      const token = await accessToken(agent, port, pk, id, `bench${run}@example.org`);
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
    agent.destroy();
    child.kill();
    await rm(data, { recursive: true, force: true });
  }
}

const runs = [await benchOne("SQLite", null)];
const pgDir = await mkdtemp(join(tmpdir(), "tovalune-bench-pg-"));
try {
  const url = execFileSync(
    "bash",
    [resolve(root, "scripts/postgres-for-tests.sh"), "start", pgDir],
    { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] },
  ).trim();
  process.env.TOVALUNE_DATABASE = url;
  // The floor writes its own learner's rows into the same database, after the server's runs.
  runs.push(await benchOne("PostgreSQL", url));
  delete process.env.TOVALUNE_DATABASE;
} catch (err) {
  console.log(`PostgreSQL run skipped: ${err instanceof Error ? err.message.split("\n")[0] : err}`);
} finally {
  execFileSync("bash", [resolve(root, "scripts/postgres-for-tests.sh"), "stop", pgDir], {
    stdio: "ignore",
  });
  await rm(pgDir, { recursive: true, force: true });
}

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
