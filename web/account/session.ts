// The platform session: the access token in memory, the refresh token in the given storage, one
// renewal in flight at a time.

import { base64ToBytes } from "../db";
import { PlatformClient, type TokenSet } from "./client";
import { InvalidTokenError } from "./errors";
import type { FetchFunction } from "./http";

export const REFRESH_TOKEN_KEY = "zarvo_refresh_token";

/** Where the refresh token is kept. */
export interface TokenStorage {
  get(key: string): string | null;
  set(key: string, value: string): void;
  remove(key: string): void;
}

export type Claims = Record<string, unknown>;

export interface SessionChange {
  token: string | null;
  user: Claims | null;
  sessionId: string | null;
}

export interface AccountSessionOptions {
  publishableKey?: string | null;
  /**
   * Default: a map in memory. The page's local storage is never the default: a refresh token
   * there is readable by any script of the origin and outlives the page in the clear.
   */
  storage?: TokenStorage;
  /** Seconds before the expiry at which the token counts as expiring. */
  refreshSkew?: number;
  onChange?: (change: SessionChange) => void;
  client?: PlatformClient;
  fetch?: FetchFunction;
  now?: () => number;
}

export function memoryStorage(): TokenStorage {
  const values = new Map<string, string>();
  return {
    get: (key) => values.get(key) ?? null,
    set: (key, value) => void values.set(key, value),
    remove: (key) => void values.delete(key),
  };
}

/** The claims of a JWT (its second part, base64url UTF-8 JSON), or null. */
export function decodeClaims(token: string): Claims | null {
  const part = token.split(".")[1];
  if (!part || !/^[A-Za-z0-9_-]+$/.test(part)) return null;
  try {
    const std = part.replace(/-/g, "+").replace(/_/g, "/");
    const bytes = base64ToBytes(std + "=".repeat((4 - (std.length % 4)) % 4));
    const claims: unknown = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    return claims !== null && typeof claims === "object" && !Array.isArray(claims)
      ? (claims as Claims)
      : null;
  } catch {
    return null;
  }
}

export class AccountSession {
  private accessToken: string | null = null;
  private expiresAt: number | null = null;
  private user: Claims | null = null;
  private sessionId: string | null = null;
  private renewal: Promise<string | null> | null = null;
  readonly storage: TokenStorage;
  readonly refreshSkew: number;
  readonly publishableKey: string | null;
  private readonly onChange?: (change: SessionChange) => void;
  private readonly client: PlatformClient;
  private readonly now: () => number;

  constructor(options: AccountSessionOptions = {}) {
    this.storage = options.storage ?? memoryStorage();
    this.refreshSkew = options.refreshSkew ?? 60;
    this.publishableKey = options.publishableKey ?? null;
    this.onChange = options.onChange;
    this.now = options.now ?? Date.now;
    this.client =
      options.client ??
      new PlatformClient({
        publishableKey: options.publishableKey,
        fetch: options.fetch,
        now: options.now,
      });
  }

  get currentToken(): string | null {
    return this.accessToken;
  }
  get currentUser(): Claims | null {
    return this.user;
  }
  get currentSessionId(): string | null {
    return this.sessionId;
  }
  /** Milliseconds, or null when the token has no expiry. */
  get currentExpiry(): number | null {
    return this.expiresAt;
  }

  hasRefreshToken(): boolean {
    return !!this.storage.get(REFRESH_TOKEN_KEY);
  }

  async exchange(oneTimeToken: string): Promise<string> {
    return this.adopt(await this.client.sessionTokens.exchange(oneTimeToken));
  }

  async exchangeCode(input: {
    code: string;
    codeVerifier: string;
    redirectUri: string;
  }): Promise<string> {
    return this.adopt(await this.client.sessionTokens.exchangeCode(input));
  }

  restore(): Promise<string | null> {
    return this.hasRefreshToken() ? this.renew() : Promise.resolve(null);
  }

  async getToken(): Promise<string | null> {
    if (this.accessToken && !this.expiring()) return this.accessToken;
    if (this.hasRefreshToken()) return this.renew();
    return this.accessToken;
  }

  async signOut(): Promise<void> {
    const refreshToken = this.storage.get(REFRESH_TOKEN_KEY);
    if (refreshToken) {
      try {
        await this.client.sessionTokens.revoke(refreshToken);
      } catch {
        // The token is forgotten here in any case; the platform ends it at its expiry.
      }
    }
    this.clear();
  }

  clear(): void {
    this.storage.remove(REFRESH_TOKEN_KEY);
    this.forgetHeld();
  }

  /** Forgets what is held in memory and announces nobody; the stored refresh token stays. */
  private forgetHeld(): void {
    this.accessToken = null;
    this.expiresAt = null;
    this.user = null;
    this.sessionId = null;
    this.onChange?.({ token: null, user: null, sessionId: null });
  }

  private expiring(): boolean {
    return this.expiresAt !== null && this.now() >= this.expiresAt - this.refreshSkew * 1000;
  }

  private renew(): Promise<string | null> {
    this.renewal ??= (async () => {
      try {
        const refreshToken = this.storage.get(REFRESH_TOKEN_KEY);
        if (!refreshToken) throw new InvalidTokenError("Zarvo rejected the token");
        return this.adopt(await this.client.sessionTokens.refresh(refreshToken));
      } catch (error) {
        // A refused token is gone for good; a platform out of reach (offline start, failed
        // discovery) keeps it for the next try instead of signing the learner out for ever.
        if (error instanceof InvalidTokenError) this.clear();
        else this.forgetHeld();
        return null;
      } finally {
        this.renewal = null;
      }
    })();
    return this.renewal;
  }

  private adopt(set: TokenSet): string {
    if (!set.accessToken) throw new InvalidTokenError("Zarvo returned no access token");
    const claims = decodeClaims(set.accessToken);
    this.accessToken = set.accessToken;
    this.user = claims;
    const claimSession = claims && typeof claims.session_id === "string" ? claims.session_id : null;
    this.sessionId = set.sessionId ?? claimSession;
    if (claims && typeof claims.exp === "number") this.expiresAt = claims.exp * 1000;
    else if (set.expiresIn !== null) this.expiresAt = this.now() + set.expiresIn * 1000;
    else this.expiresAt = null;
    if (set.refreshToken) this.storage.set(REFRESH_TOKEN_KEY, set.refreshToken);
    this.onChange?.({ token: this.accessToken, user: this.user, sessionId: this.sessionId });
    return this.accessToken;
  }
}
