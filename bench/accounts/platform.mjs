// The local account platform for benchmarks: the server with `--accounts on` on a free port
// (speech, transcription and coach off), plain HTTP calls to it, its sign-in form, and a run
// on a throw-away PostgreSQL beside the SQLite one.
import { spawn, execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdtemp, rm } from "node:fs/promises";
import { Agent, request } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { freePort } from "../../e2e/free-port.mjs";

export const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const serverBinary = resolve(root, "build/cmake/server/tovalune-server");
const postgres = resolve(root, "scripts/postgres-for-tests.sh");
const REDIRECT = "tovalune://auth";
const PASSWORD = "violet harbor lantern";

/** One HTTP request on the agent; gives the status, headers and body text. */
export function call(agent, port, method, path, { body, headers = {} } = {}) {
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

/**
 * Starts the server with a new instance in a fresh data folder; `stop` ends it and removes the
 * folder. The store is SQLite unless TOVALUNE_DATABASE names another.
 */
export async function startPlatform({ prefix, sockets }) {
  const data = await mkdtemp(join(tmpdir(), prefix));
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
  const agent = new Agent({ keepAlive: true, maxSockets: sockets });
  const stop = async () => {
    agent.destroy();
    child.kill();
    await rm(data, { recursive: true, force: true });
  };
  for (let i = 0; i < 100; i += 1) {
    try {
      if ((await call(agent, port, "GET", "/v1/status")).status === 200) {
        return { agent, port, pk, id, data, stop };
      }
    } catch {
      // not listening yet
    }
    await new Promise((ok) => setTimeout(ok, 100));
  }
  await stop();
  throw new Error(`tovalune-server did not start on port ${port}`);
}

/**
 * The instance's sign-in form, read once: `post` sends it for an action and e-mail (its answer
 * carries the code), `exchange` trades a code for the token set, `api` posts to the site's API.
 */
export async function signInForm({ agent, port, pk, id }) {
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
  const api = (path, body) =>
    call(agent, port, "POST", `${site}/api/v1/${path}`, {
      body: JSON.stringify(body),
      headers: { "content-type": "application/json", "x-zarvo-publishable-key": pk },
    });
  const post = (action, email) =>
    call(agent, port, "POST", `${site}/sign-in`, {
      body: new URLSearchParams({
        csrf,
        redirect_uri: REDIRECT,
        code_challenge: challenge,
        code_challenge_method: "S256",
        action,
        email,
        password: PASSWORD,
      }).toString(),
      headers: {
        "content-type": "application/x-www-form-urlencoded",
        cookie: `tv_csrf=${csrfCookie}`,
      },
    });
  const codeOf = (res) => new URL(res.headers.location).searchParams.get("code");
  const exchange = async (res) =>
    JSON.parse(
      (
        await api("sessions/exchange", {
          code: codeOf(res),
          code_verifier: verifier,
          redirect_uri: REDIRECT,
        })
      ).body,
    ).data;
  return { post, exchange, api };
}

/**
 * Runs `bench(url)` with the server's store on a throw-away PostgreSQL; when none can be
 * started, says so and gives null.
 */
export async function onPostgres(bench) {
  const dir = await mkdtemp(join(tmpdir(), "tovalune-bench-pg-"));
  try {
    const url = execFileSync("bash", [postgres, "start", dir], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    }).trim();
    process.env.TOVALUNE_DATABASE = url;
    return await bench(url);
  } catch (err) {
    console.log(
      `PostgreSQL run skipped: ${err instanceof Error ? err.message.split("\n")[0] : err}`,
    );
    return null;
  } finally {
    delete process.env.TOVALUNE_DATABASE;
    execFileSync("bash", [postgres, "stop", dir], { stdio: "ignore" });
    await rm(dir, { recursive: true, force: true });
  }
}
