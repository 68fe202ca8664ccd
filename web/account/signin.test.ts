import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { ACCOUNT_KEY, PROVIDER_KEY, SESSION_KEY } from "../db";
import {
  DELETE_FAILED,
  LOOPBACK_REDIRECT_URI,
  SIGNED_IN_AT_KEY,
  SignIn,
  signInMode,
  type PageStorage,
  type SignInOptions,
  type SignInState,
} from "./signin";
import { REFRESH_TOKEN_KEY } from "./session";
import { json, startServer, tokenWith, type TestServer } from "./test-platform";

let server: TestServer;
beforeAll(async () => {
  server = await startServer();
});
afterAll(() => server.close());

function pageStorage(
  values: Record<string, string> = {},
): PageStorage & { values: Map<string, string> } {
  const map = new Map(Object.entries(values));
  return {
    values: map,
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, v),
    removeItem: (k) => void map.delete(k),
  };
}

interface PlatformBehaviour {
  refresh?: number;
  deleteStatus?: number;
  user?: string;
}

/** The platform at /s/i1: codes "good" and refresh tokens give a token for `user`. */
function platform(b: PlatformBehaviour = {}) {
  const token = () =>
    tokenWith({
      sub: b.user ?? "u1",
      email: "ana@test",
      name: "Ana",
      provider: "google",
      session_id: "s1",
      exp: 4e9,
    });
  server.handle((req, res) => {
    const path = req.path.replace("/s/i1/api/v1/", "");
    if (path === "sessions/exchange") {
      const ok = (JSON.parse(req.body) as { code?: string }).code === "good";
      return ok
        ? json(res, 200, { data: { access_token: token(), refresh_token: "r-new" } })
        : json(res, 400, {});
    }
    if (path === "sessions/refresh") {
      if (b.refresh && b.refresh !== 200) return json(res, b.refresh, { error: "invalid_grant" });
      return json(res, 200, { data: { access_token: token(), refresh_token: "r-rotated" } });
    }
    if (path === "sessions/revoke") return json(res, 200, {});
    if (path === "me" && req.method === "DELETE") return json(res, b.deleteStatus ?? 200, {});
    json(res, 404, {});
  });
}

type Command = (args: Record<string, unknown>) => Promise<unknown>;

/** A shell whose commands a test may replace; the keyring is a map. */
function shell(commands: Record<string, Command> = {}, secret: string | null = null) {
  const keyring = new Map<string, string>();
  if (secret) keyring.set(REFRESH_TOKEN_KEY, secret);
  const defaults: Record<string, Command> = {
    auth_mode: async () => "native",
    auth_native: async () => "tovalune://auth?code=good",
    auth_session: async () => `${LOOPBACK_REDIRECT_URI}?code=good`,
    auth_cancel: async () => null,
    secret_get: async (a) => keyring.get(a.name as string) ?? null,
    secret_set: async (a) => void keyring.set(a.name as string, a.value as string),
    secret_remove: async (a) => void keyring.delete(a.name as string),
  };
  const all = { ...defaults, ...commands };
  const invoke = vi.fn((command: string, args: Record<string, unknown> = {}) => {
    const run = all[command];
    return run ? run(args) : Promise.reject(new Error(`no command ${command}`));
  });
  return { invoke, keyring };
}

function flow(options: Partial<SignInOptions> & { storage?: ReturnType<typeof pageStorage> } = {}) {
  const reload = vi.fn();
  const log = { info: vi.fn(), warn: vi.fn(), error: vi.fn() };
  const storage = options.storage ?? pageStorage({ [ACCOUNT_KEY]: "u1" });
  const forgetServerData = vi.fn(async () => undefined);
  const truncateData = vi.fn(async () => undefined);
  const signIn = new SignIn({
    mode: "desktop",
    publishableKey: "pk_1",
    instanceUrl: `${server.url}/s/i1`,
    reload,
    log,
    forgetServerData,
    truncateData,
    now: () => Date.parse("2026-12-18T19:14:00.000Z"),
    ...options,
    storage,
  });
  const states: SignInState["status"][] = [signIn.getState().status];
  signIn.subscribe(() => states.push(signIn.getState().status));
  return { signIn, reload, log, storage, states, forgetServerData, truncateData };
}

const settle = () => new Promise((r) => setTimeout(r, 20));

describe("signInMode", () => {
  it.each([
    [{ inShell: true, web: false, publishableKey: "pk" }, "desktop"],
    [{ inShell: true, web: true, publishableKey: "" }, "off"],
    [{ inShell: false, web: true, publishableKey: "" }, "web"],
    [{ inShell: false, web: false, publishableKey: "pk" }, "off"],
  ] as const)("%j is %s", (input, mode) => {
    expect(signInMode(input)).toBe(mode);
  });
});

describe("desktop start", () => {
  it("restores the session from the keyring and keeps the rotated token there", async () => {
    platform();
    const { invoke, keyring } = shell({}, "r-stored");
    const { signIn, states, reload } = flow({ invoke });
    await signIn.start();
    expect(states).toEqual(["loading", "signedIn"]);
    expect(signIn.getState().user).toMatchObject({ id: "u1", name: "Ana", provider: "google" });
    await settle();
    expect(keyring.get(REFRESH_TOKEN_KEY)).toBe("r-rotated");
    expect(reload).not.toHaveBeenCalled();
  });

  it("stores a first account and reloads only once its refresh token is in the keyring", async () => {
    platform();
    let release = () => undefined as void;
    const written = new Promise<void>((r) => (release = r));
    const { invoke } = shell({ secret_set: () => written }, "r-stored");
    const { signIn, storage, reload, states } = flow({ invoke, storage: pageStorage() });
    await signIn.start();
    expect(storage.getItem(ACCOUNT_KEY)).toBe("u1");
    expect([storage.getItem(PROVIDER_KEY), storage.getItem(SESSION_KEY)]).toEqual(["google", "s1"]);
    expect(states).toEqual(["loading"]);
    await settle();
    expect(reload).not.toHaveBeenCalled();
    release();
    await settle();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a refused refresh", { refresh: 401 }, {}],
    [
      "an unreadable keyring",
      {},
      { secret_get: () => Promise.reject(new Error("the keyring is locked")) },
    ],
  ])("starts signed out after %s", async (_what, behaviour: PlatformBehaviour, commands) => {
    platform(behaviour);
    const { invoke, keyring } = shell(commands, "r-stored");
    const { signIn, states } = flow({ invoke });
    await signIn.start();
    expect(states).toEqual(["loading", "signedOut"]);
    expect(signIn.getState()).toMatchObject({ user: null, error: "" });
    await settle();
    if (behaviour.refresh) expect(keyring.has(REFRESH_TOKEN_KEY)).toBe(false);
  });

  it("starts signed out with the reason when the desktop sign-in has no shell to run in", async () => {
    const { signIn, log } = flow({ invoke: undefined });
    await signIn.start();
    expect(signIn.getState()).toMatchObject({
      status: "signedOut",
      error: "auth: the desktop sign-in needs the shell",
    });
    expect(log.error).toHaveBeenCalled();
  });

  it("signs in without a window once the platform answers again after an offline start", async () => {
    server.handle((_req, res) => void res.socket?.destroy());
    const { invoke, keyring } = shell({}, "r-stored");
    const { signIn } = flow({ invoke });
    await signIn.start();
    expect(signIn.getState().status).toBe("signedOut");
    await settle();
    expect(keyring.get(REFRESH_TOKEN_KEY)).toBe("r-stored");
    platform();
    await signIn.signIn();
    expect(signIn.getState().status).toBe("signedIn");
    expect(invoke.mock.calls.filter(([c]) => c === "auth_native")).toHaveLength(0);
  });

  it("starts signed out with nothing stored, without asking the platform", async () => {
    platform();
    const before = server.seen.length;
    const { signIn, states } = flow({ invoke: shell().invoke });
    await signIn.start();
    expect([states, server.seen.length - before]).toEqual([["loading", "signedOut"], 0]);
  });
});

describe("sign in (desktop)", () => {
  it("runs the window flow: signing in, then signed in with the time stored", async () => {
    platform();
    const { invoke, keyring } = shell();
    const { signIn, states, storage } = flow({ invoke });
    await signIn.start();
    const seen: SignInState[] = [];
    signIn.subscribe(() => seen.push(signIn.getState()));
    await signIn.signIn();
    expect(states).toEqual(["loading", "signedOut", "signingIn", "signedIn"]);
    expect(seen[0]).toMatchObject({ status: "signingIn", inBrowser: false, error: "" });
    const args = invoke.mock.calls.find(([c]) => c === "auth_native")![1]!;
    expect(args.scheme).toBe("tovalune");
    expect(new URL(args.url as string).searchParams.get("redirect_uri")).toBe("tovalune://auth");
    expect(storage.getItem(SIGNED_IN_AT_KEY)).toBe("2026-12-18T19:14:00.000Z");
    await settle();
    expect(keyring.get(REFRESH_TOKEN_KEY)).toBe("r-new");
  });

  it("uses the loopback flow when the shell has no sign-in window", async () => {
    platform();
    let back = (_url: string) => undefined as void;
    const { invoke } = shell({
      auth_mode: async () => "loopback",
      auth_session: () => new Promise((r) => (back = r)),
    });
    const { signIn } = flow({ invoke });
    const running = signIn.signIn();
    await settle();
    expect(signIn.getState()).toMatchObject({ status: "signingIn", inBrowser: true });
    back(`${LOOPBACK_REDIRECT_URI}?code=good`);
    await running;
    const args = invoke.mock.calls.find(([c]) => c === "auth_session")![1]!;
    expect(args.port).toBe(47823);
    expect(new URL(args.url as string).searchParams.get("redirect_uri")).toBe(
      "http://127.0.0.1:47823/auth",
    );
    expect(signIn.getState().status).toBe("signedIn");
  });

  it("listens on the loopback port it was given and sends its redirect URI to the platform", async () => {
    platform();
    const before = server.seen.length;
    const { invoke } = shell({
      auth_mode: async () => "loopback",
      auth_session: async (a) => `http://127.0.0.1:${String(a.port)}/auth?code=good`,
    });
    const { signIn } = flow({ invoke, loopbackPort: 40125 });
    await signIn.signIn();
    const args = invoke.mock.calls.find(([c]) => c === "auth_session")![1]!;
    expect(args.port).toBe(40125);
    expect(new URL(args.url as string).searchParams.get("redirect_uri")).toBe(
      "http://127.0.0.1:40125/auth",
    );
    const exchanged = server.seen
      .slice(before)
      .filter((r) => r.path.endsWith("sessions/exchange"))
      .map((r) => JSON.parse(r.body) as unknown);
    expect(exchanged).toMatchObject([{ redirect_uri: "http://127.0.0.1:40125/auth" }]);
    expect(signIn.getState().status).toBe("signedIn");
  });

  it("takes the run's loopback port from the page's configuration", async () => {
    vi.resetModules();
    vi.stubGlobal("window", { __TOVALUNE__: { authLoopbackPort: 40126 } });
    try {
      const fresh = await import("./signin");
      platform();
      const { invoke } = shell({ auth_mode: async () => "loopback" });
      const signIn = new fresh.SignIn({
        mode: "desktop",
        publishableKey: "pk_1",
        instanceUrl: `${server.url}/s/i1`,
        invoke,
        storage: pageStorage({ [ACCOUNT_KEY]: "u1" }),
        reload: vi.fn(),
        forgetServerData: async () => undefined,
        truncateData: async () => undefined,
        log: { info: vi.fn(), warn: vi.fn(), error: vi.fn() },
      });
      await signIn.signIn();
      const args = invoke.mock.calls.find(([c]) => c === "auth_session")![1]!;
      expect(args.port).toBe(40126);
      expect(new URL(args.url as string).searchParams.get("redirect_uri")).toBe(
        "http://127.0.0.1:40126/auth",
      );
    } finally {
      vi.unstubAllGlobals();
      vi.resetModules();
    }
  });

  it.each([0, 65536, 47823.5, Number.NaN])("refuses %s as a loopback port", (port) => {
    expect(() => flow({ invoke: shell().invoke, loopbackPort: port })).toThrow(
      /is not a loopback port/,
    );
  });

  it.each([
    ["the window was closed", async () => null, ""],
    [
      "the window failed",
      () => Promise.reject(new Error("auth: the window could not open")),
      "auth: the window could not open",
    ],
    [
      "the callback has an error",
      async () => "tovalune://auth?error=access_denied",
      "The sign-in failed: access_denied",
    ],
    ["the callback has no code", async () => "tovalune://auth?state=1", "The sign-in gave no code"],
  ])("returns signed out when %s", async (_what, authNative, error) => {
    platform();
    const { signIn } = flow({ invoke: shell({ auth_native: authNative }).invoke });
    await signIn.signIn();
    expect(signIn.getState()).toMatchObject({ status: "signedOut", user: null, error });
  });

  it("gives a second request the running sign-in", async () => {
    platform();
    let back = (_url: string) => undefined as void;
    const { invoke } = shell({ auth_native: () => new Promise((r) => (back = r)) });
    const { signIn } = flow({ invoke });
    const first = signIn.signIn();
    const second = signIn.signIn();
    await settle();
    back("tovalune://auth?code=good");
    await Promise.all([first, second]);
    expect(invoke.mock.calls.filter(([c]) => c === "auth_native")).toHaveLength(1);
  });

  it("falls back to the browser only after the cancelled window has ended", async () => {
    platform();
    let closeWindow = (_v: null) => undefined as void;
    const { invoke } = shell({ auth_native: () => new Promise((r) => (closeWindow = r)) });
    const { signIn } = flow({ invoke });
    void signIn.signIn();
    await settle();
    const browser = signIn.signInWithBrowser();
    await settle();
    expect(invoke.mock.calls.map(([c]) => c)).toContain("auth_cancel");
    expect(invoke.mock.calls.map(([c]) => c)).not.toContain("auth_session");
    closeWindow(null);
    await settle();
    expect(signIn.getState()).toMatchObject({
      status: expect.stringMatching(/signingIn|signedIn/),
    });
    await browser;
    expect(invoke.mock.calls.map(([c]) => c)).toContain("auth_session");
    expect(signIn.getState()).toMatchObject({ status: "signedIn", inBrowser: false });
  });

  it("shows the browser wording while the browser sign-in runs", async () => {
    platform();
    let back = (_url: string) => undefined as void;
    const { invoke } = shell({ auth_session: () => new Promise((r) => (back = r)) });
    const { signIn } = flow({ invoke });
    const running = signIn.signInWithBrowser();
    await settle();
    expect(signIn.getState()).toMatchObject({ status: "signingIn", inBrowser: true });
    back(`${LOOPBACK_REDIRECT_URI}?code=good`);
    await running;
    expect(signIn.getState().inBrowser).toBe(false);
  });

  it("reloads instead of showing another account", async () => {
    platform({ user: "u2" });
    const { signIn, reload, storage, states } = flow({ invoke: shell().invoke });
    await signIn.start();
    await signIn.signIn();
    await settle();
    expect(reload).toHaveBeenCalledTimes(1);
    expect(storage.getItem(ACCOUNT_KEY)).toBe("u2");
    expect(states).not.toContain("signedIn");
  });

  it("logs a refresh token that could not be saved and goes on in memory", async () => {
    platform();
    const { invoke } = shell({
      secret_set: () => Promise.reject(new Error("the keyring is locked")),
    });
    const { signIn, log } = flow({ invoke });
    await signIn.signIn();
    await settle();
    expect(log.warn).toHaveBeenCalledWith(
      "auth: the sign-in was not saved",
      "the keyring is locked",
    );
    expect(signIn.getState().status).toBe("signedIn");
    expect(await signIn.accessToken()).toMatch(/\./);
  });

  it("cancels through the shell without waiting", () => {
    const { invoke } = shell({ auth_cancel: () => new Promise(() => undefined) });
    flow({ invoke }).signIn.cancel();
    expect(invoke).toHaveBeenCalledWith("auth_cancel");
  });
});

describe("sign out and sign in again", () => {
  it("revokes, forgets the token and the time, keeps the account, and needs no reload for the same account", async () => {
    platform();
    const { invoke, keyring } = shell();
    const { signIn, storage, reload } = flow({ invoke });
    await signIn.signIn();
    await signIn.signOut();
    await settle();
    expect(server.seen.at(-1)).toMatchObject({ path: "/s/i1/api/v1/sessions/revoke" });
    expect(signIn.getState()).toEqual({
      status: "signedOut",
      user: null,
      error: "",
      inBrowser: false,
    });
    expect(storage.getItem(SIGNED_IN_AT_KEY)).toBeNull();
    expect(storage.getItem(ACCOUNT_KEY)).toBe("u1");
    expect(keyring.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(await signIn.accessToken()).toBeNull();
    await signIn.signIn();
    expect(signIn.getState().status).toBe("signedIn");
    expect(reload).not.toHaveBeenCalled();
  });
});

describe("delete the account", () => {
  const full = () =>
    pageStorage({
      [ACCOUNT_KEY]: "u1",
      [PROVIDER_KEY]: "google",
      [SESSION_KEY]: "s1",
      "tovalune.sync.u1": "{}",
      "tovalune.device": "d1",
    });

  it.each([
    ["deleted, and the data forgotten", 200, true],
    ["deleted, though the forget request failed", 200, false],
    ["not found, and the data forgotten", 404, true],
  ])("removes everything when the account was %s", async (_what, deleteStatus, forgot) => {
    platform({ deleteStatus });
    const forgetServerData = vi.fn(() =>
      forgot ? Promise.resolve() : Promise.reject(new Error("offline")),
    );
    const { signIn, storage, reload, truncateData } = flow({
      invoke: shell().invoke,
      storage: full(),
      forgetServerData,
    });
    await signIn.signIn();
    await signIn.deleteAccount();
    await settle();
    expect(forgetServerData).toHaveBeenCalledTimes(forgot ? 1 : 2);
    expect(truncateData).toHaveBeenCalledTimes(1);
    expect([...storage.values.keys()]).toEqual(["tovalune.device"]);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the platform fails", 500, true],
    ["the platform did not find it and the forget request failed", 404, false],
  ])("removes nothing when %s", async (_what, deleteStatus, forgot) => {
    platform({ deleteStatus });
    const forgetServerData = vi.fn(() =>
      forgot ? Promise.resolve() : Promise.reject(new Error("offline")),
    );
    const { signIn, storage, reload, truncateData } = flow({
      invoke: shell().invoke,
      storage: full(),
      forgetServerData,
    });
    await signIn.signIn();
    const before = new Map(storage.values);
    await expect(signIn.deleteAccount()).rejects.toThrow(DELETE_FAILED);
    expect(truncateData).not.toHaveBeenCalled();
    // With the server's copy forgotten, the sync state goes, so the next sync sends everything.
    if (forgot) before.delete("tovalune.sync.u1");
    expect(storage.values).toEqual(before);
    expect(reload).not.toHaveBeenCalled();
    expect(signIn.getState().status).toBe("signedIn");
    // Asked before the platform, and once more after it when that failed.
    expect(forgetServerData).toHaveBeenCalledTimes(forgot ? 1 : 2);
  });

  it("asks the API to forget the data before the platform ends the session", async () => {
    platform();
    const deletedFirst: boolean[] = [];
    let start = 0;
    const forgetServerData = vi.fn(async () => {
      deletedFirst.push(server.seen.slice(start).some((r) => r.method === "DELETE"));
    });
    const { signIn } = flow({ invoke: shell().invoke, forgetServerData });
    await signIn.signIn();
    start = server.seen.length;
    await signIn.deleteAccount();
    expect(deletedFirst).toEqual([false]);
  });

  it("goes on when truncating fails", async () => {
    platform();
    const truncateData = vi.fn(() => Promise.reject(new Error("ndb offline: gone")));
    const { signIn, reload } = flow({ invoke: shell().invoke, truncateData });
    await signIn.signIn();
    await signIn.deleteAccount();
    await settle();
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe("web page variant", () => {
  function web(me: () => Promise<Response>, search = "") {
    const page = { search: () => search, clearQuery: vi.fn(), navigate: vi.fn() };
    const requests: [string, RequestInit | undefined][] = [];
    const fetch = vi.fn((url: string, init?: RequestInit) => {
      requests.push([url, init]);
      if (url === "/auth/me") return me();
      if (url === "/auth/account") return Promise.resolve(new Response("{}", { status: 409 }));
      return Promise.resolve(new Response(null, { status: 204 }));
    });
    const made = flow({ mode: "web", page, fetch, invoke: undefined });
    return { ...made, page, requests };
  }
  const meUser = () =>
    Promise.resolve(
      Response.json({
        user: { id: "u1", email: "a@b.test", provider: "password", sessionId: "w1" },
      }),
    );

  it("shows the signed-in user of the site without caching", async () => {
    const { signIn, requests, page } = web(meUser);
    await signIn.start();
    expect(signIn.getState()).toMatchObject({
      status: "signedIn",
      user: { id: "u1", sessionId: "w1" },
    });
    expect(requests[0]![1]).toMatchObject({ cache: "no-store" });
    expect(page.clearQuery).not.toHaveBeenCalled();
    expect(await signIn.accessToken()).toBeNull();
  });

  it("shows the sign-in error of the return and drops the query from the address", async () => {
    const { signIn, page } = web(
      () => Promise.resolve(new Response("{}", { status: 401 })),
      "?signin_error=The+code+expired",
    );
    await signIn.start();
    expect(signIn.getState()).toMatchObject({ status: "signedOut", error: "The code expired" });
    expect(page.clearQuery).toHaveBeenCalledTimes(1);
  });

  it("shows the failure of the request itself", async () => {
    const { signIn } = web(() => Promise.reject(new TypeError("Load failed")));
    await signIn.start();
    expect(signIn.getState()).toMatchObject({ status: "signedOut", error: "Load failed" });
  });

  it("signs in by going to the site's start page, and signs out there", async () => {
    const { signIn, page, requests } = web(meUser);
    await signIn.start();
    void signIn.signIn();
    expect(page.navigate).toHaveBeenCalledWith("/auth/start");
    expect(signIn.getState().status).toBe("signingIn");
    await signIn.signOut();
    expect(requests.at(-1)).toEqual([
      "/auth/signout",
      { method: "POST", credentials: "same-origin" },
    ]);
    expect(signIn.getState().status).toBe("signedOut");
  });

  it("takes 409 from the site as not deleted and goes on when the data was forgotten", async () => {
    const { signIn, reload, forgetServerData } = web(meUser);
    await signIn.start();
    await signIn.deleteAccount();
    await settle();
    expect(forgetServerData).toHaveBeenCalled();
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
