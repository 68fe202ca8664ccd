// The sign-in adapter: the authorisation-code flow with PKCE through a browser session the host
// supplies, the user from the access token, and deleting the account.

import { bytesToBase64 } from "../db";
import { PlatformClient } from "./client";
import { PlatformHttp, type FetchFunction } from "./http";
import { InstanceUrlResolver } from "./resolver";
import { AccountSession, type Claims, type TokenStorage } from "./session";

export interface AccountUser {
  id: string;
  email?: string;
  name?: string;
  avatarUrl?: string;
  provider?: string;
  sessionId?: string;
}

export interface AccountAuthOptions {
  publishableKey: string;
  /** The sign-in site when known; discovered from the key otherwise. */
  instanceUrl?: string | null;
  onChange?: (user: AccountUser | null) => void;
  fetch?: FetchFunction;
  now?: () => number;
}

export interface AuthHost {
  /** Read at each sign-in, so the host can switch between its window and its browser flows. */
  redirectUri: string | (() => string);
  /** Shows the URL and gives the URL the flow came back to, or nothing when the learner gave up. */
  session: (url: string, redirectUri: string) => Promise<string | null | undefined>;
  storage: TokenStorage;
}

/** The user named by access-token claims; only non-empty texts are kept; no `sub`, no user. */
export function userFromClaims(claims: Claims | null): AccountUser | null {
  if (!claims) return null;
  const text = (name: string) => {
    const v = claims[name];
    return typeof v === "string" && v !== "" ? v : undefined;
  };
  const id = text("sub");
  if (!id) return null;
  const user: AccountUser = { id };
  const fields: [keyof AccountUser, string][] = [
    ["email", "email"],
    ["name", "name"],
    ["avatarUrl", "avatar_url"],
    ["provider", "provider"],
    ["sessionId", "session_id"],
  ];
  for (const [field, claim] of fields) {
    const v = text(claim);
    if (v !== undefined) user[field] = v;
  }
  return user;
}

export function base64url(bytes: Uint8Array): string {
  return bytesToBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** A PKCE verifier (32 random bytes, 43 characters) and its S256 challenge. */
export async function pkcePair(): Promise<{ verifier: string; challenge: string }> {
  const verifier = base64url(crypto.getRandomValues(new Uint8Array(32)));
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return { verifier, challenge: base64url(new Uint8Array(digest)) };
}

/** The code of a callback URL's query; an error or no code fails with the learner's text. */
export function callbackCode(url: string): string {
  const at = url.indexOf("?");
  const query = at < 0 ? "" : url.slice(at + 1).split("#")[0]!;
  const params = new URLSearchParams(query);
  const error = params.get("error");
  if (error) {
    throw new Error(`The sign-in failed: ${params.get("error_description") || error}`);
  }
  const code = params.get("code");
  if (!code) throw new Error("The sign-in gave no code");
  return code;
}

export class AccountAuth {
  readonly session: AccountSession;
  private readonly options: AccountAuthOptions;
  private readonly host: AuthHost;

  constructor(options: AccountAuthOptions, host: AuthHost) {
    this.options = options;
    this.host = host;
    const client = new PlatformClient({
      publishableKey: options.publishableKey,
      secretKey: null,
      apiBaseUrl: options.instanceUrl
        ? `${options.instanceUrl.replace(/\/+$/, "")}/api/v1`
        : undefined,
      fetch: options.fetch,
      now: options.now,
    });
    this.session = new AccountSession({
      publishableKey: options.publishableKey,
      storage: host.storage,
      client,
      now: options.now,
      onChange: (change) => options.onChange?.(userFromClaims(change.user)),
    });
  }

  get user(): AccountUser | null {
    return userFromClaims(this.session.currentUser);
  }

  private site(): Promise<string> {
    return new InstanceUrlResolver({
      publishableKey: this.options.publishableKey,
      subdomainUrl: this.options.instanceUrl ?? null,
      fetch: this.options.fetch,
      now: this.options.now,
    }).resolveUrl();
  }

  async restore(): Promise<AccountUser | null> {
    await this.session.restore();
    return this.user;
  }

  async signIn(): Promise<AccountUser | null> {
    const { verifier, challenge } = await pkcePair();
    const site = await this.site();
    const redirectUri =
      typeof this.host.redirectUri === "function" ? this.host.redirectUri() : this.host.redirectUri;
    const query = new URLSearchParams({
      redirect_uri: redirectUri,
      code_challenge: challenge,
      code_challenge_method: "S256",
    });
    const back = await this.host.session(`${site}/sign-in?${query.toString()}`, redirectUri);
    if (!back) return null;
    const code = callbackCode(back);
    await this.session.exchangeCode({ code, codeVerifier: verifier, redirectUri });
    return this.user;
  }

  signOut(): Promise<void> {
    return this.session.signOut();
  }

  getToken(): Promise<string | null> {
    return this.session.getToken();
  }

  /** True when the platform deleted the account, false when it did not know it. */
  async deleteAccount(): Promise<boolean> {
    const token = await this.session.getToken();
    if (!token) throw new Error("The account can not be deleted with no sign-in");
    const site = await this.site();
    const http = new PlatformHttp(`${site}/api/v1`, { fetch: this.options.fetch });
    const answer = await http.request("DELETE", "me", undefined, {
      "X-Zarvo-Publishable-Key": this.options.publishableKey,
      "X-Zarvo-Access-Token": token,
    });
    if (answer.status === 404) return false;
    if (!answer.success) throw new Error(`Zarvo did not delete the account (${answer.status})`);
    return true;
  }
}
