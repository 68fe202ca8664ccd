import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PlatformClient } from "./client";
import {
  AccountSession,
  REFRESH_TOKEN_KEY,
  decodeClaims,
  memoryStorage,
  type SessionChange,
} from "./session";
import { json, startServer, tokenWith, type TestServer } from "./test-platform";

let server: TestServer;
beforeAll(async () => {
  server = await startServer();
});
afterAll(() => server.close());

const EXP = 2_000_000; // seconds

/** A session on the test server whose refresh answers a token expiring at EXP + 900 s. */
function sessionAt(now: { ms: number }, refreshes: { count: number }, answer = true) {
  server.handle(async (req, res) => {
    if (req.path === "/v1/sessions/refresh") {
      refreshes.count++;
      // Slow enough that a second caller arrives while this one is in flight.
      await new Promise((r) => setTimeout(r, 30));
      if (!answer) return json(res, 401, { error: "invalid_grant" });
      return json(res, 200, {
        data: {
          access_token: tokenWith({ sub: "u1", exp: EXP + 900, session_id: "s2" }),
          refresh_token: "r-next",
        },
      });
    }
    if (req.path === "/v1/sessions/revoke") return json(res, 200, {});
    json(res, 404, {});
  });
  const storage = memoryStorage();
  const changes: SessionChange[] = [];
  const session = new AccountSession({
    storage,
    now: () => now.ms,
    onChange: (c) => changes.push(c),
    client: new PlatformClient({ apiBaseUrl: `${server.url}/v1`, publishableKey: "pk" }),
  });
  return { session, storage, changes };
}

async function holding(session: AccountSession, storage: ReturnType<typeof memoryStorage>) {
  // Adopt a first token expiring at EXP through an exchange.
  server.handle((req, res) =>
    json(res, 200, {
      access_token: tokenWith({ sub: "u1", exp: EXP, email: "a@b.test" }),
      refresh_token: "r1",
    }),
  );
  await session.exchange("one-time");
  expect(storage.get(REFRESH_TOKEN_KEY)).toBe("r1");
}

describe("AccountSession", () => {
  it.each([
    [59, 1],
    [61, 0],
  ])("renews a token asked for %i s before its expiry %i times", async (before, renewals) => {
    const now = { ms: 0 };
    const refreshes = { count: 0 };
    const { session, storage } = sessionAt(now, refreshes);
    await holding(session, storage);
    const first = session.currentToken;
    sessionAt(now, refreshes); // the server now renews
    const s = session;
    now.ms = (EXP - before) * 1000;
    const token = await s.getToken();
    expect(refreshes.count).toBe(renewals);
    expect(token === first).toBe(renewals === 0);
  });

  it("shares one renewal between two callers and keeps the rotated refresh token", async () => {
    const now = { ms: (EXP - 10) * 1000 };
    const refreshes = { count: 0 };
    const { session, storage } = sessionAt(now, refreshes);
    storage.set(REFRESH_TOKEN_KEY, "r1");
    const [a, b] = await Promise.all([session.getToken(), session.getToken()]);
    expect(refreshes.count).toBe(1);
    expect(a).toBe(b);
    expect(decodeClaims(a!)).toMatchObject({ sub: "u1" });
    expect(storage.get(REFRESH_TOKEN_KEY)).toBe("r-next");
    expect(session.currentSessionId).toBe("s2");
    expect(session.currentExpiry).toBe((EXP + 900) * 1000);
  });

  it("clears the session when a renewal fails: the stored token goes and a null user is announced", async () => {
    const refreshes = { count: 0 };
    const { session, storage, changes } = sessionAt({ ms: 0 }, refreshes, false);
    storage.set(REFRESH_TOKEN_KEY, "r-spent");
    expect(await session.restore()).toBeNull();
    expect(storage.get(REFRESH_TOKEN_KEY)).toBeNull();
    expect(changes.at(-1)).toEqual({ token: null, user: null, sessionId: null });
    expect(session.hasRefreshToken()).toBe(false);
  });

  it("keeps the stored refresh token when the platform can not be reached", async () => {
    const changes: SessionChange[] = [];
    const storage = memoryStorage();
    storage.set(REFRESH_TOKEN_KEY, "r-kept");
    const offline = new AccountSession({
      storage,
      onChange: (c) => changes.push(c),
      client: new PlatformClient({ apiBaseUrl: "http://127.0.0.1:1/v1", publishableKey: "pk" }),
    });
    expect(await offline.restore()).toBeNull();
    expect(storage.get(REFRESH_TOKEN_KEY)).toBe("r-kept");
    expect(changes.at(-1)).toEqual({ token: null, user: null, sessionId: null });
  });

  it("restores nothing and asks nothing without a stored refresh token", async () => {
    const refreshes = { count: 0 };
    const { session } = sessionAt({ ms: 0 }, refreshes);
    expect([await session.restore(), await session.getToken(), refreshes.count]).toEqual([
      null,
      null,
      0,
    ]);
  });

  it("takes the expiry from expires_in when the claims have none, and keeps the stored token", async () => {
    const { session, storage } = sessionAt({ ms: 5_000 }, { count: 0 });
    storage.set(REFRESH_TOKEN_KEY, "kept");
    server.handle((_req, res) =>
      json(res, 200, { data: { access_token: "opaque", expires_in: 120, session_id: "s7" } }),
    );
    expect(await session.exchange("t")).toBe("opaque");
    expect([session.currentExpiry, session.currentUser, session.currentSessionId]).toEqual([
      125_000,
      null,
      "s7",
    ]);
    expect(storage.get(REFRESH_TOKEN_KEY)).toBe("kept");
  });

  it("signs out by revoking the stored token, and clears even when the platform is unreachable", async () => {
    const { session, storage, changes } = sessionAt({ ms: 0 }, { count: 0 });
    await holding(session, storage);
    await session.signOut();
    expect(server.seen.at(-1)).toMatchObject({
      path: "/v1/sessions/revoke",
      body: '{"refresh_token":"r1"}',
    });
    expect([session.currentToken, storage.get(REFRESH_TOKEN_KEY)]).toEqual([null, null]);

    const offline = new AccountSession({
      storage,
      onChange: (c) => changes.push(c),
      client: new PlatformClient({ apiBaseUrl: "http://127.0.0.1:1/v1", publishableKey: "pk" }),
    });
    storage.set(REFRESH_TOKEN_KEY, "r9");
    await offline.signOut();
    expect(storage.get(REFRESH_TOKEN_KEY)).toBeNull();
    expect(changes.at(-1)!.user).toBeNull();
  });
});

describe("decodeClaims", () => {
  it.each([
    [
      "a token with UTF-8 claims",
      tokenWith({ sub: "u", name: "João" }),
      { sub: "u", name: "João" },
    ],
    ["one part", "abc", null],
    ["a part that is not base64url", "a.b$c.d", null],
    ["a part that is not JSON", `a.${Buffer.from("nope").toString("base64url")}.c`, null],
    ["an array", `a.${Buffer.from("[1]").toString("base64url")}.c`, null],
  ])("%s", (_what, token, claims) => {
    expect(decodeClaims(token)).toEqual(claims);
  });
});
