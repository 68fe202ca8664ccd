// The platform's HTTP layer: JSON in and out, one deadline for the whole request, retries of
// network failures, a size limit on answers and optional request logging.

import { zarvoConfig, type ZarvoConfig } from "./config";
import { ZarvoError } from "./errors";

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

export interface PlatformResponse {
  status: number;
  body: string;
  /** The body parsed as JSON, or null when it is not JSON. */
  bodyParsed: unknown;
  headers: Record<string, string>;
  /** Status 200 to 299. */
  success: boolean;
}

export const MAX_BODY_CHARS = 1_048_576;

// Failures that a new attempt may cure. The last two are how WebKit and Chromium word a failed
// connection ("fetch failed" is Node's).
const RETRIED = [
  "ECONNRESET",
  "ETIMEDOUT",
  "ECONNREFUSED",
  "UND_ERR_CONNECT_TIMEOUT",
  "UND_ERR_SOCKET",
  "fetch failed",
  "network error",
  "aborted",
  "EPIPE",
  "EAI_AGAIN",
  "Load failed",
  "Failed to fetch",
];

export function isRetried(error: unknown): boolean {
  const message = error instanceof Error ? error.message : String(error);
  const cause =
    error instanceof Error ? (error.cause as { code?: unknown } | undefined) : undefined;
  const code = cause && typeof cause.code === "string" ? cause.code : "";
  return RETRIED.some((word) => message.includes(word) || code.includes(word));
}

export type HttpMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE" | "HEAD" | "OPTIONS";

export interface PlatformHttpOptions {
  /** Headers sent with every request of this client, after Accept and Content-Type. */
  headers?: Record<string, string>;
  fetch?: FetchFunction;
  /** The configuration to read; the page's global one by default. */
  config?: () => Readonly<ZarvoConfig>;
}

/** The base URL and the path with one "/" between them. */
export function joinUrl(base: string, path: string): string {
  return `${base.replace(/\/+$/, "")}/${path.replace(/^\/+/, "")}`;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class PlatformHttp {
  private readonly extra: Record<string, string>;
  private readonly fetchFn: FetchFunction;
  private readonly config: () => Readonly<ZarvoConfig>;

  constructor(
    readonly baseUrl: string,
    options: PlatformHttpOptions = {},
  ) {
    this.extra = options.headers ?? {};
    this.fetchFn = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.config = options.config ?? zarvoConfig;
  }

  async request(
    method: HttpMethod,
    path: string,
    body?: unknown,
    headers: Record<string, string> = {},
  ): Promise<PlatformResponse> {
    const config = this.config();
    const url = joinUrl(this.baseUrl, path);
    const sent = new Headers({ Accept: "application/json", "Content-Type": "application/json" });
    for (const [name, value] of Object.entries({ ...this.extra, ...headers }))
      sent.set(name, value);
    const init: RequestInit = { method, headers: sent };
    if (body !== undefined && method !== "GET" && method !== "HEAD")
      init.body = JSON.stringify(body);

    const limitMs = (config.httpOpenTimeout + config.httpReadTimeout) * 1000;
    const deadline = new AbortController();
    const timer = setTimeout(() => deadline.abort(), limitMs);
    init.signal = deadline.signal;
    const log = config.httpLogger;
    try {
      for (let attempt = 0; ; attempt++) {
        try {
          log?.info(`[Zarvo::Http] ${method} ${url}`);
          const answer = await this.fetchFn(url, init);
          const text = await answer.text();
          log?.info(`[Zarvo::Http] -> ${answer.status}`);
          return readAnswer(answer, text);
        } catch (error) {
          if (deadline.signal.aborted) {
            throw new ZarvoError(`Zarvo did not answer within ${limitMs / 1000} s`, {
              cause: error,
            });
          }
          if (!isRetried(error) || attempt >= config.httpRetryAttempts) throw error;
          await sleep(config.httpRetryInterval * 1000);
        }
      }
    } finally {
      clearTimeout(timer);
    }
  }
}

function readAnswer(answer: Response, text: string): PlatformResponse {
  if (text.length > MAX_BODY_CHARS) {
    throw new ZarvoError(`response body too large (${text.length} bytes, max ${MAX_BODY_CHARS})`);
  }
  let parsed: unknown = null;
  try {
    parsed = text === "" ? null : JSON.parse(text);
  } catch {
    parsed = null;
  }
  const headers: Record<string, string> = {};
  answer.headers.forEach((value, name) => {
    headers[name] = value;
  });
  return {
    status: answer.status,
    body: text,
    bodyParsed: parsed,
    headers,
    success: answer.status >= 200 && answer.status <= 299,
  };
}
