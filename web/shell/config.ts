/**
 * The front end's configuration: the build settings, overridden field by field by the optional page-global
 * object `window.__TOVALUNE__` ({apiUrl, accountUrl, web, platformUrl, publishableKey, authLoopbackPort})
 * that a hosting page may set before the module runs.
 */

export interface AppConfig {
  /** Base address of the application API, without a trailing slash. */
  apiUrl: string;
  /** Address of the account site; empty when none is configured. */
  accountUrl: string;
  /** Publishable key of the account platform; empty turns sign-in off. */
  publishableKey: string;
  /** Central API of the account platform (discovery of the sign-in site), without a trailing slash. */
  platformUrl: string;
  makerDomains: readonly string[];
  privacyUrl: string;
  /** True when the page is served by the application's own site (web page mode with its account endpoints). */
  web: boolean;
  /** Port of the browser sign-in's loopback address for this run; null keeps the sign-in's own. */
  authLoopbackPort: number | null;
}

export interface RuntimeOverride {
  apiUrl?: unknown;
  accountUrl?: unknown;
  web?: unknown;
  platformUrl?: unknown;
  publishableKey?: unknown;
  authLoopbackPort?: unknown;
}

/** A port number a loopback listener can bind to by name: a whole number from 1 to 65535. */
export function isLoopbackPort(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= 1 && (value as number) <= 65535;
}

function trimSlash(url: string): string {
  return url.replace(/\/+$/, "");
}

/** Merges the build settings with a run-time override; only fields of the right type are taken. */
export function resolveConfig(
  settings: TovaluneBuildSettings,
  override: RuntimeOverride | undefined,
): AppConfig {
  const o = override && typeof override === "object" ? override : {};
  return {
    apiUrl: trimSlash(typeof o.apiUrl === "string" && o.apiUrl !== "" ? o.apiUrl : settings.apiUrl),
    accountUrl: trimSlash(typeof o.accountUrl === "string" ? o.accountUrl : settings.accountUrl),
    publishableKey:
      typeof o.publishableKey === "string" ? o.publishableKey : settings.publishableKey,
    platformUrl: trimSlash(
      typeof o.platformUrl === "string" ? o.platformUrl : (settings.platformUrl ?? ""),
    ),
    makerDomains: settings.makerDomains,
    privacyUrl: settings.privacyUrl,
    web: typeof o.web === "boolean" ? o.web : false,
    authLoopbackPort: isLoopbackPort(o.authLoopbackPort) ? o.authLoopbackPort : null,
  };
}

let cached: AppConfig | undefined;

/** The configuration of this page, read once. */
export function appConfig(): AppConfig {
  if (!cached) {
    const override =
      typeof window === "undefined"
        ? undefined
        : (window as { __TOVALUNE__?: RuntimeOverride }).__TOVALUNE__;
    cached = resolveConfig(__TOVALUNE_SETTINGS__, override);
  }
  return cached;
}

/** Sign-in is configured when the build carries a publishable key of the account platform. */
export function signInConfigured(config: AppConfig): boolean {
  return config.publishableKey !== "";
}
