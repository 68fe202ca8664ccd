// The platform client's one configuration per page, read by every client made after a change.

export interface HttpLogger {
  info(message: string): void;
}

export interface ZarvoConfig {
  /** The platform's application site; not read by the front end. */
  appBaseUrl: string;
  /** Sent as X-Zarvo-Secret-Key when set; server-side use only. */
  secretKey: string | null;
  publishableKey: string | null;
  /** The application's sign-in site when known without discovery. */
  subdomainUrl: string | null;
  afterSignInPath: string;
  afterSignOutPath: string;
  mountPath: string;
  callbackPath: string;
  cookieKey: string;
  sessionKey: string;
  tokenParam: string;
  issuer: string;
  /** Seconds. */
  httpOpenTimeout: number;
  httpReadTimeout: number;
  httpWriteTimeout: number;
  /** Attempts after the first one. */
  httpRetryAttempts: number;
  /** Seconds between attempts. */
  httpRetryInterval: number;
  httpLogger: HttpLogger | null;
  /** Central API of the platform, without "/api/v1" (discovery from a publishable key); a build setting. */
  platformUrl: string;
  /** Domain under which an instance's sub-domain is served; the host of platformUrl when empty. */
  platformDomain: string;
}

function defaults(): ZarvoConfig {
  return {
    appBaseUrl: "",
    secretKey: null,
    publishableKey: null,
    subdomainUrl: null,
    afterSignInPath: "/",
    afterSignOutPath: "/",
    mountPath: "/zarvo",
    callbackPath: "/zarvo/oauth/callback",
    cookieKey: "zarvo_token",
    sessionKey: "zarvo",
    tokenParam: "token",
    issuer: "zarvo",
    httpOpenTimeout: 5,
    httpReadTimeout: 10,
    httpWriteTimeout: 10,
    httpRetryAttempts: 2,
    httpRetryInterval: 0.05,
    httpLogger: null,
    platformUrl: "",
    platformDomain: "",
  };
}

let current: ZarvoConfig = defaults();

/** The configuration as it is now. */
export function zarvoConfig(): Readonly<ZarvoConfig> {
  return current;
}

/** Changes some keys of the configuration. */
export function configureZarvo(changes: Partial<ZarvoConfig>): void {
  current = { ...current, ...changes };
}

/** Back to the defaults (tests, sign-out of a whole page). */
export function resetZarvoConfig(): void {
  current = defaults();
}

/** The domain that an instance's sub-domain lives under. */
export function platformDomain(config: Readonly<ZarvoConfig> = current): string {
  if (config.platformDomain) return config.platformDomain;
  try {
    return config.platformUrl ? new URL(config.platformUrl).host : "";
  } catch {
    return "";
  }
}
