// Sign-ins and refreshes per second from 16 connections, beside the status call of the same
// server, on SQLite and (when it can be started) on a throw-away PostgreSQL.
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
const CONNECTIONS = 16;
const SECONDS = Number(process.env.BENCH_SECONDS ?? 5);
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

/** Runs `once` from 16 workers for the set time; gives calls per second and the failures. */
async function measure(once) {
  let count = 0;
  let failures = 0;
  const end = Date.now() + SECONDS * 1000;
  const started = process.hrtime.bigint();
  await Promise.all(
    Array.from({ length: CONNECTIONS }, async (_, worker) => {
      const state = {};
      while (Date.now() < end) {
        // The server closes a kept-alive connection after 1000 requests or 5 s idle; a request
        // sent on it at that moment is reset and counts as a failure.
        const ok = await once(worker, state).catch(() => false);
        if (ok) count += 1;
        else failures += 1;
      }
    }),
  );
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return { perSecond: count / seconds, failures };
}

async function benchOne(label, extraArgs) {
  const data = await mkdtemp(join(tmpdir(), "tovalune-bench-accounts-"));
  const env = { ...process.env };
  const made = execFileSync(serverBinary, ["--data", data, "--new-instance", ...extraArgs], {
    encoding: "utf8",
    env,
  });
  const pk = /^publishable key (\S+)$/m.exec(made)[1];
  const id = /^instance (\S+)/m.exec(made)[1];
  const port = await freePort();
  const child = spawn(
    serverBinary,
    ["--listen", `127.0.0.1:${port}`, "--data", data, "--accounts", "on", ...extraArgs].concat([
      "--speaker",
      "off",
      "--listener",
      "off",
      "--coach",
      "off",
    ]),
    { stdio: "ignore", env },
  );
  const agent = new Agent({ keepAlive: true, maxSockets: CONNECTIONS });
  try {
    for (let i = 0; i < 100; i += 1) {
      try {
        if ((await call(agent, port, "GET", "/v1/status")).status === 200) break;
      } catch {
        // not listening yet
      }
      await new Promise((ok) => setTimeout(ok, 100));
    }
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
    const form = (action, email) =>
      new URLSearchParams({
        csrf,
        redirect_uri: REDIRECT,
        code_challenge: challenge,
        code_challenge_method: "S256",
        action,
        email,
        password: "violet harbor lantern",
      }).toString();
    const post = (action, email) =>
      call(agent, port, "POST", `${site}/sign-in`, {
        body: form(action, email),
        headers: {
          "content-type": "application/x-www-form-urlencoded",
          cookie: `tv_csrf=${csrfCookie}`,
        },
      });
    const codeOf = (res) => new URL(res.headers.location).searchParams.get("code");
    const api = (path, body) =>
      call(agent, port, "POST", `${site}/api/v1/${path}`, {
        body: JSON.stringify(body),
        headers: { "content-type": "application/json", "x-zarvo-publishable-key": pk },
      });
    for (let w = 0; w < CONNECTIONS; w += 1) await post("sign_up", `bench${w}@example.org`);

    const status = await measure(
      async () => (await call(agent, port, "GET", "/v1/status")).status === 200,
    );
    const signIns = await measure(async (w) => {
      const res = await post("sign_in", `bench${w}@example.org`);
      return res.status === 303;
    });
    const refreshes = await measure(async (w, state) => {
      if (!state.refresh) {
        const res = await post("sign_in", `bench${w}@example.org`);
        const tokens = JSON.parse(
          (
            await api("sessions/exchange", {
              code: codeOf(res),
              code_verifier: verifier,
              redirect_uri: REDIRECT,
            })
          ).body,
        ).data;
        state.refresh = tokens.refresh_token;
      }
      const res = await api("sessions/refresh", { refresh_token: state.refresh });
      if (res.status !== 200) return false;
      state.refresh = JSON.parse(res.body).data.refresh_token;
      return true;
    });
    return { label, status, signIns, refreshes };
  } finally {
    agent.destroy();
    child.kill();
    await rm(data, { recursive: true, force: true });
  }
}

const runs = [await benchOne("SQLite", [])];
const pgDir = await mkdtemp(join(tmpdir(), "tovalune-bench-pg-"));
try {
  const url = execFileSync(
    "bash",
    [resolve(root, "scripts/postgres-for-tests.sh"), "start", pgDir],
    {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    },
  ).trim();
  process.env.TOVALUNE_DATABASE = url;
  runs.push(await benchOne("PostgreSQL", []));
  delete process.env.TOVALUNE_DATABASE;
} catch (err) {
  console.log(`PostgreSQL run skipped: ${err instanceof Error ? err.message.split("\n")[0] : err}`);
} finally {
  execFileSync("bash", [resolve(root, "scripts/postgres-for-tests.sh"), "stop", pgDir], {
    stdio: "ignore",
  });
  await rm(pgDir, { recursive: true, force: true });
}

const fmt = (x) => x.perSecond.toFixed(0).padStart(8);
console.log(`${CONNECTIONS} connections, ${SECONDS} s per row; calls per second (failures)`);
console.log(
  "| Store      | status/s | sign-ins/s | refreshes/s | sign-in ÷ status | refresh ÷ status |",
);
console.log(
  "| ---------- | -------: | ---------: | ----------: | ---------------: | ---------------: |",
);
for (const r of runs) {
  console.log(
    `| ${r.label.padEnd(10)} | ${fmt(r.status)} | ${fmt(r.signIns)} (${r.signIns.failures}) | ${fmt(r.refreshes)} (${r.refreshes.failures}) | ${(r.signIns.perSecond / r.status.perSecond).toFixed(4)} | ${(r.refreshes.perSecond / r.status.perSecond).toFixed(3)} |`,
  );
}
