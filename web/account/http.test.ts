import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { zarvoConfig, type ZarvoConfig } from "./config";
import { ZarvoError } from "./errors";
import { MAX_BODY_CHARS, PlatformHttp, joinUrl } from "./http";
import { json, startServer, type TestServer } from "./test-platform";

let server: TestServer;
beforeAll(async () => {
  server = await startServer();
});
afterAll(() => server.close());

const withConfig = (changes: Partial<ZarvoConfig>) => (): Readonly<ZarvoConfig> => ({
  ...zarvoConfig(),
  ...changes,
});

describe("PlatformHttp", () => {
  it("joins base and path with one slash", () => {
    expect(joinUrl("https://a.test/api/v1/", "/users")).toBe("https://a.test/api/v1/users");
    expect(joinUrl("https://a.test/api/v1", "users/7")).toBe("https://a.test/api/v1/users/7");
  });

  it("sends JSON with the client's headers before the request's own and reads the answer", async () => {
    server.handle((_req, res) => {
      res.writeHead(201, { "Content-Type": "application/json", "X-Test": "yes" });
      res.end('{"data":{"id":"u1"}}');
    });
    const http = new PlatformHttp(`${server.url}/api/v1/`, {
      headers: { "X-Zarvo-Publishable-Key": "pk_1", "X-Extra": "client" },
    });
    const answer = await http.request(
      "POST",
      "/sessions/exchange",
      { code: "c" },
      { "X-Extra": "own" },
    );
    const req = server.seen.at(-1)!;
    expect([req.method, req.path, req.body]).toEqual([
      "POST",
      "/api/v1/sessions/exchange",
      '{"code":"c"}',
    ]);
    expect(req.headers.accept).toBe("application/json");
    expect(req.headers["content-type"]).toBe("application/json");
    expect(req.headers["x-zarvo-publishable-key"]).toBe("pk_1");
    expect(req.headers["x-extra"]).toBe("own");
    expect(answer).toMatchObject({
      status: 201,
      success: true,
      bodyParsed: { data: { id: "u1" } },
      body: '{"data":{"id":"u1"}}',
    });
    expect(answer.headers["x-test"]).toBe("yes");
  });

  it("gives error statuses and bodies that are not JSON as answers, not failures", async () => {
    server.handle((_req, res) => {
      res.writeHead(503);
      res.end("down for a moment");
    });
    const answer = await new PlatformHttp(server.url).request("GET", "status", { ignored: true });
    expect(answer).toMatchObject({
      status: 503,
      success: false,
      bodyParsed: null,
      body: "down for a moment",
    });
    expect(server.seen.at(-1)!.body).toBe("");
  });

  it("fails after the third connection reset, and succeeds when the third attempt answers", async () => {
    let resets = 0;
    server.handle((_req, res) => {
      resets++;
      res.socket?.destroy();
    });
    const before = server.seen.length;
    await expect(new PlatformHttp(server.url).request("GET", "users")).rejects.toThrow(
      /fetch failed/,
    );
    expect(server.seen.length - before).toBe(3);
    expect(resets).toBe(3);

    let calls = 0;
    server.handle((_req, res) => {
      if (++calls < 3) res.socket?.destroy();
      else json(res, 200, { ok: true });
    });
    const answer = await new PlatformHttp(server.url).request("GET", "users");
    expect([calls, answer.bodyParsed]).toEqual([3, { ok: true }]);
  });

  it("tries a failure that is not a network failure once", async () => {
    let calls = 0;
    const http = new PlatformHttp("https://platform.test", {
      fetch: () => {
        calls++;
        return Promise.reject(new TypeError("invalid header value"));
      },
    });
    await expect(http.request("GET", "users")).rejects.toThrow("invalid header value");
    expect(calls).toBe(1);
  });

  it.each([
    ["a message", Object.assign(new Error("socket hang up: ECONNREFUSED"))],
    ["the cause's code", new TypeError("request failed", { cause: { code: "EAI_AGAIN" } })],
  ])("retries a failure named by %s", async (_what, error) => {
    let calls = 0;
    const http = new PlatformHttp("https://platform.test", {
      fetch: () => (++calls === 1 ? Promise.reject(error) : Promise.resolve(new Response("{}"))),
    });
    await http.request("GET", "users");
    expect(calls).toBe(2);
  });

  it("refuses an answer over 1,048,576 characters", async () => {
    server.handle((_req, res) => {
      res.writeHead(200);
      res.end("x".repeat(MAX_BODY_CHARS + 1));
    });
    const failure = await new PlatformHttp(server.url)
      .request("GET", "big")
      .catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ZarvoError);
    expect((failure as Error).message).toBe("response body too large (1048577 bytes, max 1048576)");

    server.handle((_req, res) => {
      res.writeHead(200);
      res.end("x".repeat(MAX_BODY_CHARS));
    });
    expect((await new PlatformHttp(server.url).request("GET", "big")).body.length).toBe(
      MAX_BODY_CHARS,
    );
  });

  it("aborts the whole request, retries included, after the open and read time-outs", async () => {
    server.handle(() => {
      // never answers
    });
    const http = new PlatformHttp(server.url, {
      config: withConfig({ httpOpenTimeout: 0.1, httpReadTimeout: 0.15 }),
    });
    await expect(http.request("GET", "slow")).rejects.toThrow("Zarvo did not answer within 0.25 s");
  });

  it("logs the request and its status through the configured logger", async () => {
    server.handle((_req, res) => json(res, 204, null));
    const lines: string[] = [];
    const http = new PlatformHttp(server.url, {
      config: withConfig({ httpLogger: { info: (line) => lines.push(line) } }),
    });
    await http.request("DELETE", "users/u1");
    expect(lines).toEqual([`[Zarvo::Http] DELETE ${server.url}/users/u1`, "[Zarvo::Http] -> 204"]);
  });
});
