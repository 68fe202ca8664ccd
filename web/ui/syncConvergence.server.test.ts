// The convergence run against the real tovalune-server, on SQLite and on PostgreSQL, with a proxy
// in front of it that loses requests and answers and fails: the devices send through the app's
// own API client with a real access token.

import { execFileSync } from "node:child_process";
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
import {
  SERVER_BINARY as BINARY,
  driveSignInForm,
  startLocalPlatform,
} from "../account/test-local-platform";
import { ApiClient, ApiError } from "../api";
import type { Change } from "../sync";
import { startFaultProxy } from "../sync/test-fault-proxy";
import { convergenceSeeds, runConvergence } from "./syncConvergenceRun";

const ROOT = resolve(__dirname, "../..");
const POSTGRES = join(ROOT, "scripts/postgres-for-tests.sh");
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

/** Signs up on the platform's own pages, as the sign-in window would, and gives the session. */
async function signUp(
  publishableKey: string,
  email: string,
): Promise<{ auth: AccountAuth; id: string }> {
  const auth = new AccountAuth(
    { publishableKey },
    {
      redirectUri: "tovalune://auth",
      session: driveSignInForm("sign_up", email),
      storage: memoryStorage(),
    },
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
  const platform = await startLocalPlatform(database);
  cleanups.push(() => platform.stop());
  const { origin, publishableKey } = platform;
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
