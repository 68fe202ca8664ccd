import { createHash } from "node:crypto";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { AccountAuth, callbackCode, pkcePair, userFromClaims, type AccountUser } from "./auth";
import { InstanceUrlResolver } from "./resolver";
import { REFRESH_TOKEN_KEY, memoryStorage } from "./session";
import { json, startServer, tokenWith, type TestServer } from "./test-platform";

let server: TestServer;
beforeAll(async () => {
  server = await startServer();
});
afterAll(() => server.close());
afterEach(() => InstanceUrlResolver.clearCache());

describe("callbackCode", () => {
  it.each([
    ["tovalune://auth?code=abc&state=x", "abc"],
    ["http://127.0.0.1:47823/auth?code=a%2Bb#code=other", "a+b"],
  ])("reads the code of %s", (url, code) => {
    expect(callbackCode(url)).toBe(code);
  });

  it.each([
    ["tovalune://auth?error=access_denied", "The sign-in failed: access_denied"],
    [
      "tovalune://auth?error=access_denied&error_description=You%20said%20no",
      "The sign-in failed: You said no",
    ],
    ["tovalune://auth?error=e&error_description=", "The sign-in failed: e"],
    ["tovalune://auth?state=1", "The sign-in gave no code"],
    ["tovalune://auth#code=abc", "The sign-in gave no code"],
  ])("%s fails with %j", (url, text) => {
    expect(() => callbackCode(url)).toThrow(text);
  });
});

describe("pkcePair", () => {
  it("makes a 43-character verifier whose S256 challenge matches", async () => {
    const { verifier, challenge } = await pkcePair();
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(challenge).toBe(createHash("sha256").update(verifier).digest("base64url"));
    expect((await pkcePair()).verifier).not.toBe(verifier);
  });
});

describe("userFromClaims", () => {
  it("keeps the non-empty texts and needs a sub", () => {
    expect(
      userFromClaims({
        sub: "u1",
        email: "",
        name: "Ana",
        avatar_url: "https://a/p.png",
        provider: "google",
        session_id: 7,
      }),
    ).toEqual({ id: "u1", name: "Ana", avatarUrl: "https://a/p.png", provider: "google" });
    expect(userFromClaims({ email: "a@b.test" })).toBeNull();
  });
});

/** A platform on the test server: its site at /s/i1, tokens for the code "good". */
function platform(deleteStatus = 200) {
  server.handle((req, res) => {
    if (req.path === "/s/i1/api/v1/sessions/exchange") {
      const body = JSON.parse(req.body) as Record<string, string>;
      if (body.code !== "good") return json(res, 400, { error: "invalid_grant" });
      return json(res, 200, {
        data: {
          access_token: tokenWith({
            sub: "u1",
            email: "a@b.test",
            provider: "password",
            session_id: "s1",
            exp: 4e9,
          }),
          refresh_token: "r1",
        },
      });
    }
    if (req.path === "/s/i1/api/v1/me" && req.method === "DELETE")
      return json(res, deleteStatus, {});
    json(res, 404, {});
  });
}

function adapter(session: (url: string, redirect: string) => Promise<string | null | undefined>) {
  const storage = memoryStorage();
  const changes: (AccountUser | null)[] = [];
  const auth = new AccountAuth(
    { publishableKey: "pk_1", instanceUrl: `${server.url}/s/i1`, onChange: (u) => changes.push(u) },
    { redirectUri: "tovalune://auth", session, storage },
  );
  return { auth, storage, changes };
}

describe("AccountAuth", () => {
  it("signs in through the host's session with the PKCE query and exchanges the code", async () => {
    platform();
    let shown = "";
    const { auth, storage, changes } = adapter(async (url, redirect) => {
      shown = url;
      expect(redirect).toBe("tovalune://auth");
      return "tovalune://auth?code=good";
    });
    const user = await auth.signIn();
    expect(user).toEqual({ id: "u1", email: "a@b.test", provider: "password", sessionId: "s1" });
    expect(changes.at(-1)).toEqual(user);
    expect(storage.get(REFRESH_TOKEN_KEY)).toBe("r1");
    const url = new URL(shown);
    expect(`${url.origin}${url.pathname}`).toBe(`${server.url}/s/i1/sign-in`);
    expect(url.searchParams.get("redirect_uri")).toBe("tovalune://auth");
    expect(url.searchParams.get("code_challenge_method")).toBe("S256");
    const exchanged = JSON.parse(server.seen.at(-1)!.body) as Record<string, string>;
    expect(createHash("sha256").update(exchanged.code_verifier!).digest("base64url")).toBe(
      url.searchParams.get("code_challenge"),
    );
    expect(exchanged.redirect_uri).toBe("tovalune://auth");
  });

  it("gives null when the host's session gives nothing, and fails on a refused code", async () => {
    platform();
    expect(await adapter(async () => null).auth.signIn()).toBeNull();
    await expect(adapter(async () => "tovalune://auth?code=bad").auth.signIn()).rejects.toThrow(
      "Zarvo rejected the token",
    );
  });

  it.each([
    [200, true],
    [404, false],
  ])("deletes the account: %i gives %s", async (status, deleted) => {
    platform(status);
    const { auth } = adapter(async () => "tovalune://auth?code=good");
    await auth.signIn();
    expect(await auth.deleteAccount()).toBe(deleted);
    const req = server.seen.at(-1)!;
    expect(req.headers["x-zarvo-publishable-key"]).toBe("pk_1");
    expect(req.headers["x-zarvo-access-token"]).toBe(auth.session.currentToken);
  });

  it("fails a deletion on another status, or with no sign-in", async () => {
    platform(500);
    const { auth } = adapter(async () => "tovalune://auth?code=good");
    await expect(auth.deleteAccount()).rejects.toThrow(
      "The account can not be deleted with no sign-in",
    );
    await auth.signIn();
    await expect(auth.deleteAccount()).rejects.toThrow("Zarvo did not delete the account (500)");
  });
});
