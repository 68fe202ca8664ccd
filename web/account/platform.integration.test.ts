// The sign-in against the real account platform of tovalune-server on a free loopback port: the
// sign-up form is driven with plain HTTP requests where the sign-in window would show it.

import { existsSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../api";
import { ACCOUNT_KEY } from "../db";
import { AccountAuth, type AccountUser } from "./auth";
import { configureZarvo, resetZarvoConfig } from "./config";
import { InstanceUrlResolver } from "./resolver";
import { REFRESH_TOKEN_KEY, memoryStorage, type TokenStorage } from "./session";
import { SignIn } from "./signin";
import {
  SERVER_BINARY as BINARY,
  driveSignInForm as driveForm,
  startLocalPlatform,
  type LocalPlatform,
} from "./test-local-platform";

let platform: LocalPlatform | undefined;
let origin = "";
let publishableKey = "";

beforeAll(async () => {
  if (!existsSync(BINARY)) return;
  platform = await startLocalPlatform();
  ({ origin, publishableKey } = platform);
  configureZarvo({ platformUrl: origin });
});

afterAll(async () => {
  resetZarvoConfig();
  InstanceUrlResolver.clearCache();
  await platform?.stop();
});

function adapter(storage: TokenStorage, session: (url: string) => Promise<string>) {
  const changes: (AccountUser | null)[] = [];
  const auth = new AccountAuth(
    { publishableKey, onChange: (u) => changes.push(u) },
    { redirectUri: "tovalune://auth", session, storage },
  );
  return { auth, changes };
}

describe.skipIf(!existsSync(BINARY))("AccountAuth against the real platform", () => {
  it("signs up, calls the API as the user, restores, signs out and deletes the account", async () => {
    const storage = memoryStorage();
    const { auth } = adapter(storage, driveForm("sign_up", "ana@example.test"));
    const user = await auth.signIn();
    expect(user).toMatchObject({ email: "ana@example.test", name: "Ana", provider: "password" });
    expect(user!.id).toMatch(/\S/);
    const first = storage.get(REFRESH_TOKEN_KEY);
    expect(first).toMatch(/\S/);

    const api = new ApiClient({ url: origin, token: () => auth.getToken() });
    const me = (await (await api.request("/v1/me", { method: "GET" })).json()) as { id: string };
    expect(me.id).toBe(user!.id);

    // A later start: the stored refresh token gives the same user and is rotated.
    const again = adapter(storage, driveForm("sign_in", "ana@example.test"));
    expect(await again.auth.restore()).toEqual(user);
    expect(storage.get(REFRESH_TOKEN_KEY)).not.toBe(first);

    const spentCopy = storage.get(REFRESH_TOKEN_KEY)!;
    await again.auth.signOut();
    expect(storage.get(REFRESH_TOKEN_KEY)).toBeNull();
    // The platform ended the session: its refresh token restores nobody.
    const revoked = memoryStorage();
    revoked.set(REFRESH_TOKEN_KEY, spentCopy);
    const afterSignOut = adapter(revoked, driveForm("sign_in", "ana@example.test"));
    expect(await afterSignOut.auth.restore()).toBeNull();
    expect(afterSignOut.changes.at(-1)).toBeNull();

    const third = adapter(memoryStorage(), driveForm("sign_in", "ana@example.test"));
    expect((await third.auth.signIn())!.id).toBe(user!.id);
    expect(await third.auth.deleteAccount()).toBe(true);
    expect(await third.auth.deleteAccount()).toBe(false);
    await expect(third.auth.signIn()).rejects.toThrow();
  });

  it("a sign-in cancelled on the site fails with the site's description", async () => {
    const cancel = async (url: string) => {
      const page = await fetch(url);
      const cookie = (page.headers.get("set-cookie") ?? "").split(";")[0]!;
      const html = await page.text();
      const csrf = /name="csrf" value="([^"]+)"/.exec(html)![1]!;
      const query = new URL(url).searchParams;
      const sent = await fetch(url.split("?")[0]!, {
        method: "POST",
        redirect: "manual",
        headers: { "Content-Type": "application/x-www-form-urlencoded", Cookie: cookie },
        body: new URLSearchParams({
          csrf,
          redirect_uri: query.get("redirect_uri")!,
          code_challenge: query.get("code_challenge")!,
          code_challenge_method: "S256",
          action: "cancel",
        }),
      });
      return sent.headers.get("location")!;
    };
    await expect(adapter(memoryStorage(), cancel).auth.signIn()).rejects.toThrow(
      "The sign-in failed: the sign-in was cancelled",
    );
  });

  it("the app's flow deletes the account, forgets the server data and reloads", async () => {
    const keyring = new Map<string, string>();
    const storage = new Map<string, string>();
    let reloads = 0;
    const sign = driveForm("sign_up", "bia@example.test");
    const invoke = async (command: string, args: Record<string, unknown> = {}) => {
      if (command === "auth_mode") return "native";
      if (command === "auth_native") return sign(args.url as string);
      if (command === "secret_get") return keyring.get(args.name as string) ?? null;
      if (command === "secret_set")
        return void keyring.set(args.name as string, args.value as string);
      if (command === "secret_remove") return void keyring.delete(args.name as string);
      return null;
    };
    let forgot = 0;
    const flow: SignIn = new SignIn({
      mode: "desktop",
      publishableKey,
      invoke,
      storage: {
        getItem: (k) => storage.get(k) ?? null,
        setItem: (k, v) => void storage.set(k, v),
        removeItem: (k) => void storage.delete(k),
      },
      reload: () => reloads++,
      forgetServerData: async () => {
        await new ApiClient({ url: origin, token: () => flow.accessToken() }).data.forget();
        forgot++;
      },
      truncateData: async () => undefined,
    });
    await flow.start();
    await flow.signIn();
    await new Promise((ok) => setTimeout(ok, 50));
    // The first account of the installation reloads the page.
    expect(reloads).toBe(1);
    expect(storage.get(ACCOUNT_KEY)).toMatch(/\S/);
    expect(keyring.get(REFRESH_TOKEN_KEY)).toMatch(/\S/);
    // The page after the reload restores the session and deletes the account.
    const next: SignIn = new SignIn({
      mode: "desktop",
      publishableKey,
      invoke,
      storage: {
        getItem: (k) => storage.get(k) ?? null,
        setItem: (k, v) => void storage.set(k, v),
        removeItem: (k) => void storage.delete(k),
      },
      reload: () => reloads++,
      forgetServerData: async () => {
        await new ApiClient({ url: origin, token: () => next.accessToken() }).data.forget();
        forgot++;
      },
      truncateData: async () => undefined,
    });
    await next.start();
    expect(next.getState()).toMatchObject({
      status: "signedIn",
      user: { email: "bia@example.test" },
    });
    await next.deleteAccount();
    await new Promise((ok) => setTimeout(ok, 50));
    expect(reloads).toBe(2);
    expect(storage.has(ACCOUNT_KEY)).toBe(false);
    expect(keyring.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(forgot).toBe(1);
  });
});
