// The convergence run against the real tovalune-server, on SQLite and on PostgreSQL, with a proxy
// in front of it that loses requests and answers and fails: the devices send through the app's
// own API client with a real access token.

import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import {
  AccountAuth,
  InstanceUrlResolver,
  configureZarvo,
  memoryStorage,
  resetZarvoConfig,
} from "../account";
import { freePort } from "../account/test-platform";
import { ApiClient, ApiError } from "../api";
import type { Change } from "../sync";
import { startFaultProxy } from "../sync/test-fault-proxy";
import { convergenceSeeds, runConvergence } from "./syncConvergenceRun";

const ROOT = resolve(__dirname, "../..");
const BINARY = join(ROOT, "build/cmake/server/tovalune-server");
const POSTGRES = join(ROOT, "scripts/postgres-for-tests.sh");
const PASSWORD = "pixel lanterns over the harbor 42";
// Fewer rounds than against the stand-in: each sync here is real HTTP and a real transaction.
const ROUNDS = 240;

const cleanups: (() => Promise<void> | void)[] = [];
afterEach(async () => {
  for (const clean of cleanups.splice(0).reverse()) await clean();
  resetZarvoConfig();
  InstanceUrlResolver.clearCache();
});

/** A throw-away PostgreSQL, or why there is none. */
function startPostgres(): { url: string } | { missing: string } {
  const dir = mkdtempSync(join(tmpdir(), "converge-pg-"));
  try {
    const url = execFileSync("bash", [POSTGRES, "start", dir], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "pipe"],
    }).trim();
    cleanups.push(() => {
      execFileSync("bash", [POSTGRES, "stop", dir], { stdio: "ignore" });
      rmSync(dir, { recursive: true, force: true });
    });
    return { url };
  } catch (error) {
    rmSync(dir, { recursive: true, force: true });
    const stderr = (error as { stderr?: string }).stderr ?? "";
    return { missing: stderr.trim() || String(error) };
  }
}

/** Starts the server with the platform on a free loopback port; gives its origin and key. */
async function startServer(database?: string): Promise<{ origin: string; publishableKey: string }> {
  const data = mkdtempSync(join(tmpdir(), "converge-server-"));
  cleanups.push(() => rmSync(data, { recursive: true, force: true }));
  const store = database ? ["--database", database] : [];
  const made = execFileSync(BINARY, ["--data", data, ...store, "--new-instance"], {
    encoding: "utf8",
  });
  const publishableKey = /^publishable key (\S+)$/m.exec(made)![1]!;
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const child: ChildProcess = spawn(
    BINARY,
    ["--listen", `127.0.0.1:${port}`, "--data", data, "--accounts", "on", ...store].concat([
      "--speaker",
      "off",
      "--listener",
      "off",
      "--coach",
      "off",
    ]),
    { stdio: "ignore" },
  );
  const exited = new Promise<void>((ok) => child.once("exit", () => ok()));
  cleanups.push(async () => {
    child.kill("SIGTERM");
    await exited;
  });
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${origin}/v1/status`)).ok) return { origin, publishableKey };
    } catch {
      // not listening yet
    }
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error(`tovalune-server did not start on ${origin}`);
}

/** Signs up on the platform's own pages, as the sign-in window would, and gives the session. */
async function signUp(
  publishableKey: string,
  email: string,
): Promise<{ auth: AccountAuth; id: string }> {
  const session = async (url: string): Promise<string> => {
    const page = await fetch(url);
    const cookie = (page.headers.get("set-cookie") ?? "").split(";")[0]!;
    const html = await page.text();
    const hidden = Object.fromEntries(
      [...html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)"/g)].map((m) => [
        m[1]!,
        m[2]!.replace(/&amp;/g, "&"),
      ]),
    );
    const action = /<form method="post" action="([^"]+)"/.exec(html)![1]!;
    const sent = await fetch(new URL(action, url), {
      method: "POST",
      redirect: "manual",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Cookie: cookie },
      body: new URLSearchParams({
        ...hidden,
        email,
        password: PASSWORD,
        name: "Ana",
        action: "sign_up",
      }),
    });
    expect(sent.status, "the sign-up form").toBe(303);
    return sent.headers.get("location")!;
  };
  const auth = new AccountAuth(
    { publishableKey },
    { redirectUri: "tovalune://auth", session, storage: memoryStorage() },
  );
  const user = await auth.signIn();
  expect(user, "the sign-up").toMatchObject({ email });
  return { auth, id: user!.id };
}

/** Every document the server holds for the account: a first sync of a fresh client, all pages. */
async function readAll(api: ApiClient): Promise<Change[]> {
  const docs = new Map<string, Change>();
  let cursor: unknown = 0;
  for (let more = true; more;) {
    const answer = await api.data.sync<Change>(cursor, []);
    for (const c of answer.changes) docs.set(`${c.collection}/${c.id}`, c);
    cursor = answer.cursor;
    more = answer.more;
  }
  return [...docs.values()];
}

/** A server with one signed-up learner, the proxy in front of it, and a client for each way in. */
async function setUp(database?: string) {
  const { origin, publishableKey } = await startServer(database);
  configureZarvo({ platformUrl: origin });
  const { auth, id } = await signUp(publishableKey, "ana@example.test");
  const token = () => auth.getToken();
  const proxy = await startFaultProxy(origin);
  cleanups.push(() => proxy.close());
  return {
    proxy,
    accountId: id,
    devices: new ApiClient({ url: proxy.url, token }),
    reader: new ApiClient({ url: origin, token }),
  };
}

async function convergeAgainst(database?: string): Promise<void> {
  const { proxy, accountId, devices, reader } = await setUp(database);
  await runConvergence({
    seed: convergenceSeeds()[0]!,
    rounds: ROUNDS,
    accountId,
    server: {
      send: (cursor, changes) => devices.data.sync<Change>(cursor, changes),
      failNext: (fault) => proxy.failNext(fault),
      documents: () => readAll(reader),
    },
  });
}

describe("sync across three devices against tovalune-server", () => {
  it("the proxy loses a request before the server, an answer after it", async (ctx) => {
    if (!existsSync(BINARY)) {
      console.log(`skipped: no server at ${BINARY} (make build makes it)`);
      return ctx.skip();
    }
    const { proxy, devices, reader } = await setUp();
    const change = (id: string): Change => ({
      collection: "state",
      id,
      updated_at: "2026-06-01T08:00:00.000Z",
      doc: { at: "2026-06-01T08:00:00.000Z" },
    });
    const cases = [
      { fault: "request", id: "lost-request", status: 502, stored: false },
      { fault: "answer", id: "lost-answer", status: 502, stored: true },
      { fault: "error", id: "failed", status: 500, stored: false },
    ] as const;
    for (const { fault, id, status, stored } of cases) {
      proxy.failNext(fault);
      const failed = await devices.data.sync(0, [change(id)]).catch((e: unknown) => e);
      expect(failed, fault).toBeInstanceOf(ApiError);
      expect((failed as ApiError).status, fault).toBe(status);
      const held = (await readAll(reader)).some((c) => c.id === id);
      expect(held, `${fault}: stored on the server`).toBe(stored);
    }
    // Without a fault the request goes through and its answer comes back.
    const answer = await devices.data.sync<Change>(0, [change("through")]);
    expect(answer.changes.map((c) => c.id)).toContain("through");
  }, 30_000);

  it("converges behind a failing proxy on SQLite", async (ctx) => {
    if (!existsSync(BINARY)) {
      console.log(`skipped: no server at ${BINARY} (make build makes it)`);
      return ctx.skip();
    }
    await convergeAgainst();
  }, 60_000);

  it("converges behind a failing proxy on PostgreSQL", async (ctx) => {
    if (!existsSync(BINARY)) {
      console.log(`skipped: no server at ${BINARY} (make build makes it)`);
      return ctx.skip();
    }
    const postgres = startPostgres();
    if ("missing" in postgres) {
      console.log(`skipped: no PostgreSQL for the test (${postgres.missing})`);
      return ctx.skip();
    }
    await convergeAgainst(postgres.url);
  }, 60_000);
});
