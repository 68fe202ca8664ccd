// The platform's REST API: the client with its base URL and the resource objects over it.

import { zarvoConfig, type ZarvoConfig } from "./config";
import { ConfigurationError, InvalidTokenError } from "./errors";
import { PlatformHttp, type FetchFunction, type HttpMethod, type PlatformResponse } from "./http";
import { InstanceUrlResolver } from "./resolver";

export interface PlatformClientOptions {
  apiBaseUrl?: string;
  /** Default: the global configuration's. */
  secretKey?: string | null;
  publishableKey?: string | null;
  fetch?: FetchFunction;
  config?: () => Readonly<ZarvoConfig>;
  now?: () => number;
}

export interface TokenSet {
  accessToken: string;
  refreshToken: string | null;
  expiresIn: number | null;
  sessionId: string | null;
}

export interface SessionConfig {
  sessionLifetimeHours: unknown;
  sessionIdleTimeoutMinutes: unknown;
  singleSessionPerDevice: unknown;
  maxConcurrentSessions: unknown;
}

type Body = unknown;
type Headers = Record<string, string>;

const isObject = (v: unknown): v is Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v);

/** The body's `data` object when present, else the body. */
export function unwrapData(body: unknown): unknown {
  return isObject(body) && isObject(body.data) ? body.data : body;
}

/** A token endpoint's answer as a token set; a refusal or no access token fails. */
export function readTokenSet(answer: PlatformResponse): TokenSet {
  if (!answer.success) throw new InvalidTokenError("Zarvo rejected the token");
  const data = unwrapData(answer.bodyParsed);
  const fields = isObject(data) ? data : {};
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
  const accessToken = text(fields.access_token);
  if (!accessToken) throw new InvalidTokenError("Zarvo returned no access token");
  return {
    accessToken,
    refreshToken: text(fields.refresh_token),
    expiresIn: typeof fields.expires_in === "number" ? fields.expires_in : null,
    sessionId: text(fields.session_id),
  };
}

/** A search text: a text as it is, or an object's entries as "key:value" joined by spaces. */
export function searchText(query: string | Record<string, unknown>): string {
  if (typeof query === "string") return query;
  return Object.entries(query)
    .map(([key, value]) => `${key}:${String(value)}`)
    .join(" ");
}

export class PlatformClient {
  private readonly settings: PlatformClientOptions;
  private resolved: Promise<string> | undefined;
  private readonly config: () => Readonly<ZarvoConfig>;

  constructor(options: PlatformClientOptions = {}) {
    this.settings = options;
    this.config = options.config ?? zarvoConfig;
  }

  private get secretKey(): string | null {
    return this.settings.secretKey !== undefined
      ? this.settings.secretKey
      : this.config().secretKey;
  }

  get publishableKey(): string | null {
    return this.settings.publishableKey !== undefined
      ? this.settings.publishableKey
      : this.config().publishableKey;
  }

  /** The platform API's base URL for this client. */
  baseUrl(): Promise<string> {
    if (this.settings.apiBaseUrl) return Promise.resolve(this.settings.apiBaseUrl);
    const config = this.config();
    if (config.subdomainUrl) {
      return Promise.resolve(`${config.subdomainUrl.replace(/\/+$/, "")}/api/v1`);
    }
    const key = this.publishableKey;
    if (!key) {
      return Promise.reject(
        new ConfigurationError(
          "set subdomainUrl, apiBaseUrl or publishableKey to build Zarvo URLs",
        ),
      );
    }
    // Resolved once per client; a failure is not kept, so the next call asks again.
    this.resolved ??= new InstanceUrlResolver({
      publishableKey: key,
      subdomainUrl: null,
      fetch: this.settings.fetch,
      config: this.config,
      now: this.settings.now,
    })
      .resolveUrl()
      .then(
        (site) => `${site}/api/v1`,
        (error: unknown) => {
          this.resolved = undefined;
          throw error;
        },
      );
    return this.resolved;
  }

  private headers(): Headers {
    const headers: Headers = {};
    if (this.secretKey) headers["X-Zarvo-Secret-Key"] = this.secretKey;
    if (this.publishableKey) headers["X-Zarvo-Publishable-Key"] = this.publishableKey;
    return headers;
  }

  async request(
    method: HttpMethod,
    path: string,
    body?: Body,
    headers?: Headers,
  ): Promise<PlatformResponse> {
    const http = new PlatformHttp(await this.baseUrl(), {
      headers: this.headers(),
      fetch: this.settings.fetch,
      config: this.config,
    });
    return http.request(method, path, body, headers);
  }

  get(path: string, body?: Body, headers?: Headers) {
    return this.request("GET", path, body, headers);
  }
  post(path: string, body?: Body, headers?: Headers) {
    return this.request("POST", path, body, headers);
  }
  put(path: string, body?: Body, headers?: Headers) {
    return this.request("PUT", path, body, headers);
  }
  patch(path: string, body?: Body, headers?: Headers) {
    return this.request("PATCH", path, body, headers);
  }
  delete(path: string, body?: Body, headers?: Headers) {
    return this.request("DELETE", path, body, headers);
  }
  head(path: string, body?: Body, headers?: Headers) {
    return this.request("HEAD", path, body, headers);
  }
  options(path: string, body?: Body, headers?: Headers) {
    return this.request("OPTIONS", path, body, headers);
  }

  get users() {
    return new Resource(this, "users");
  }
  get sessions() {
    return new SessionsResource(this, "sessions");
  }
  get sessionConfig() {
    return new SessionConfigResource(this);
  }
  get subdomains() {
    return new SubdomainsResource(this, "instances");
  }
  get tokens() {
    return new TokensResource(this);
  }
  get sessionTokens() {
    return new SessionTokensResource(this);
  }
}

export class Resource {
  constructor(
    protected readonly client: PlatformClient,
    readonly path: string,
  ) {}

  list() {
    return this.client.get(this.path);
  }
  find(id: string) {
    return this.client.get(`${this.path}/${encodeURIComponent(id)}`);
  }
  show(id: string) {
    return this.find(id);
  }
  search(query: string | Record<string, unknown>) {
    return this.client.get(`${this.path}/search?query=${encodeURIComponent(searchText(query))}`);
  }
  destroy(id: string) {
    return this.client.delete(`${this.path}/${encodeURIComponent(id)}`);
  }
}

export class SessionsResource extends Resource {
  override search(email: string | Record<string, unknown>) {
    return this.client.get(`${this.path}/search?email=${encodeURIComponent(searchText(email))}`);
  }
  revoke(id: string) {
    return this.destroy(id);
  }
}

export class SubdomainsResource extends Resource {
  findByPk(publishableKey: string) {
    return this.search({ publishable_key: publishableKey });
  }
}

export class SessionConfigResource {
  constructor(private readonly client: PlatformClient) {}

  async fetch(): Promise<SessionConfig> {
    const answer = await this.client.get("session_config");
    const data = unwrapData(answer.bodyParsed);
    const f = isObject(data) ? data : {};
    return {
      sessionLifetimeHours: f.session_lifetime_hours,
      sessionIdleTimeoutMinutes: f.session_idle_timeout_minutes,
      singleSessionPerDevice: f.single_session_per_device,
      maxConcurrentSessions: f.max_concurrent_sessions,
    };
  }
}

export class TokensResource {
  constructor(private readonly client: PlatformClient) {}

  verify(token: string) {
    return this.client.post("tokens/verify", { token });
  }

  async verifyWithSession(token: string): Promise<unknown> {
    return unwrapData((await this.verify(token)).bodyParsed);
  }
}

export class SessionTokensResource {
  constructor(private readonly client: PlatformClient) {}

  async exchange(token: string): Promise<TokenSet> {
    return readTokenSet(await this.client.post("sessions/exchange", { token }));
  }

  async exchangeCode(input: {
    code: string;
    codeVerifier: string;
    redirectUri: string;
  }): Promise<TokenSet> {
    return readTokenSet(
      await this.client.post("sessions/exchange", {
        code: input.code,
        code_verifier: input.codeVerifier,
        redirect_uri: input.redirectUri,
      }),
    );
  }

  async refresh(refreshToken: string): Promise<TokenSet> {
    return readTokenSet(
      await this.client.post("sessions/refresh", { refresh_token: refreshToken }),
    );
  }

  /** The answer is not read: a refused revoke leaves nothing to do. */
  async revoke(refreshToken: string): Promise<void> {
    await this.client.post("sessions/revoke", { refresh_token: refreshToken });
  }
}
