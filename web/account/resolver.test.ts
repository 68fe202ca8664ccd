import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { PlatformClient } from "./client";
import { zarvoConfig, type ZarvoConfig } from "./config";
import { ConfigurationError } from "./errors";
import { InstanceUrlResolver, siteFromAnswer } from "./resolver";
import { json, startServer, type TestServer } from "./test-platform";

let server: TestServer;
beforeAll(async () => {
  server = await startServer();
});
afterAll(() => server.close());
afterEach(() => InstanceUrlResolver.clearCache());

const config = (changes: Partial<ZarvoConfig>) => (): Readonly<ZarvoConfig> => ({
  ...zarvoConfig(),
  ...changes,
});

describe("siteFromAnswer", () => {
  it.each([
    [{ instance: { url: "https://app.zarvo.test/" } }, "https://app.zarvo.test"],
    [{ data: { subdomain_url: "https://b.zarvo.test" } }, "https://b.zarvo.test"],
    [{ instance_url: "http://127.0.0.1:9/s/1//" }, "http://127.0.0.1:9/s/1"],
    [{ data: { host: "c.zarvo.test" } }, "https://c.zarvo.test"],
    [{ domain: "http://d.zarvo.test/" }, "http://d.zarvo.test"],
    [{ instance: { hostname: "e.zarvo.test" } }, "https://e.zarvo.test"],
    [{ data: { subdomain: "learn" } }, "https://learn.zarvo.test"],
    [{ instance: { url: "", host: "f.zarvo.test" } }, "https://f.zarvo.test"],
    [{ data: { id: "no site here" } }, ""],
    [["https://not.an.object"], ""],
    [null, ""],
  ])("%j gives %j", (answer, site) => {
    expect(siteFromAnswer(answer, "zarvo.test")).toBe(site);
  });
});

describe("InstanceUrlResolver", () => {
  it("asks the central API with the key and keeps the site for 60 s", async () => {
    server.handle((_req, res) => json(res, 200, { data: { subdomain: "learn" } }));
    let now = 1_000_000;
    const make = () =>
      new InstanceUrlResolver({
        publishableKey: "pk_live_1",
        subdomainUrl: null,
        now: () => now,
        config: config({ platformUrl: `${server.url}/`, platformDomain: "zarvo.test" }),
      });
    expect(await make().resolveUrl()).toBe("https://learn.zarvo.test");
    const asked = server.seen.at(-1)!;
    expect(asked.path).toBe("/api/v1/instances/search?query=publishable_key%3Apk_live_1");
    expect(asked.headers["x-zarvo-publishable-key"]).toBe("pk_live_1");

    const before = server.seen.length;
    now += 59_000;
    await make().resolveUrl();
    expect(server.seen.length).toBe(before);
    now += 2_000;
    await make().resolveUrl();
    expect(server.seen.length).toBe(before + 1);
  });

  it("takes the platform's domain from its address when none is set", async () => {
    server.handle((_req, res) => json(res, 200, { data: { subdomain: "s1" } }));
    const site = await new InstanceUrlResolver({
      publishableKey: "pk_2",
      subdomainUrl: null,
      config: config({ platformUrl: server.url }),
    }).resolveUrl();
    expect(site).toBe(`https://s1.${new URL(server.url).host}`);
  });

  it("uses a configured sign-in site as it is, without asking", async () => {
    const before = server.seen.length;
    const site = await new InstanceUrlResolver({
      subdomainUrl: "https://mine.test//",
    }).resolveUrl();
    expect([site, server.seen.length]).toEqual(["https://mine.test", before]);
  });

  it.each([
    [
      { publishableKey: null, subdomainUrl: null },
      "set publishableKey or subdomainUrl to build Zarvo URLs",
    ],
  ])("without key or site fails with a ConfigurationError", async (options, text) => {
    const failure = await new InstanceUrlResolver(options).resolveUrl().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ConfigurationError);
    expect((failure as Error).message).toBe(text);
  });

  it("fails on an answer without a site, and keeps nothing in the cache", async () => {
    server.handle((_req, res) => json(res, 404, { error: "not_found" }));
    const make = () =>
      new InstanceUrlResolver({
        publishableKey: "pk_3",
        subdomainUrl: null,
        config: config({ platformUrl: server.url }),
      });
    await expect(make().resolveUrl()).rejects.toThrow(
      "could not resolve subdomain URL from API response",
    );
    server.handle((_req, res) => json(res, 200, { instance: { url: "https://later.test" } }));
    expect(await make().resolveUrl()).toBe("https://later.test");
  });
});

describe("PlatformClient", () => {
  it("builds its base URL from apiBaseUrl, the subdomain URL or the resolved site, in that order", async () => {
    server.handle((req, res) =>
      req.path.startsWith("/api/v1/instances")
        ? json(res, 200, { instance: { url: `${server.url}/s/i1` } })
        : json(res, 200, { data: [] }),
    );
    const settings = config({ platformUrl: server.url, subdomainUrl: null });
    expect(
      await new PlatformClient({ apiBaseUrl: "https://x.test/api/v1", config: settings }).baseUrl(),
    ).toBe("https://x.test/api/v1");
    expect(
      await new PlatformClient({ config: config({ subdomainUrl: "https://y.test/" }) }).baseUrl(),
    ).toBe("https://y.test/api/v1");
    const client = new PlatformClient({ publishableKey: "pk_4", config: settings });
    await client.users.list();
    await client.users.list();
    expect(server.seen.slice(-3).map((r) => r.path)).toEqual([
      "/api/v1/instances/search?query=publishable_key%3Apk_4",
      "/s/i1/api/v1/users",
      "/s/i1/api/v1/users",
    ]);
    await expect(
      new PlatformClient({
        publishableKey: null,
        config: config({ subdomainUrl: null }),
      }).baseUrl(),
    ).rejects.toThrow("set subdomainUrl, apiBaseUrl or publishableKey to build Zarvo URLs");
  });

  it("maps the resources onto their paths and headers", async () => {
    server.handle((req, res) =>
      json(
        res,
        200,
        req.path === "/v1/session_config"
          ? {
              data: {
                session_lifetime_hours: 720,
                session_idle_timeout_minutes: 30,
                single_session_per_device: true,
                max_concurrent_sessions: 3,
              },
            }
          : {
              data: {
                access_token: "a.b.c",
                refresh_token: "r2",
                expires_in: 900,
                session_id: "s9",
              },
            },
      ),
    );
    const client = new PlatformClient({
      apiBaseUrl: `${server.url}/v1`,
      publishableKey: "pk",
      secretKey: "sk",
    });
    const start = server.seen.length;
    await client.users.find("u/1");
    await client.users.search({ email: "a@b.test", provider: "google" });
    await client.sessions.search("a+b@c.test");
    await client.sessions.revoke("s1");
    const config_ = await client.sessionConfig.fetch();
    const set = await client.sessionTokens.refresh("r1");
    await client.sessionTokens.exchangeCode({
      code: "c",
      codeVerifier: "v",
      redirectUri: "tovalune://auth",
    });
    const seen = server.seen.slice(start);
    expect(seen.map((r) => `${r.method} ${r.path}`)).toEqual([
      "GET /v1/users/u%2F1",
      "GET /v1/users/search?query=email%3Aa%40b.test%20provider%3Agoogle",
      "GET /v1/sessions/search?email=a%2Bb%40c.test",
      "DELETE /v1/sessions/s1",
      "GET /v1/session_config",
      "POST /v1/sessions/refresh",
      "POST /v1/sessions/exchange",
    ]);
    expect(seen[0]!.headers["x-zarvo-secret-key"]).toBe("sk");
    expect(JSON.parse(seen[6]!.body)).toEqual({
      code: "c",
      code_verifier: "v",
      redirect_uri: "tovalune://auth",
    });
    expect(config_).toEqual({
      sessionLifetimeHours: 720,
      sessionIdleTimeoutMinutes: 30,
      singleSessionPerDevice: true,
      maxConcurrentSessions: 3,
    });
    expect(set).toEqual({
      accessToken: "a.b.c",
      refreshToken: "r2",
      expiresIn: 900,
      sessionId: "s9",
    });
  });

  it.each([
    [401, { error: "invalid_grant" }, "Zarvo rejected the token"],
    [200, { data: { refresh_token: "r" } }, "Zarvo returned no access token"],
  ])("a token answer %i %j fails with an InvalidTokenError", async (status, body, text) => {
    server.handle((_req, res) => json(res, status, body));
    const client = new PlatformClient({ apiBaseUrl: server.url, publishableKey: "pk" });
    const failure = await client.sessionTokens.refresh("r").catch((e: unknown) => e);
    expect((failure as Error).name).toBe("InvalidTokenError");
    expect((failure as Error).message).toBe(text);
  });
});
