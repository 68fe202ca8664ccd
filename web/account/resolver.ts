// Discovery of the application's sign-in site from its publishable key, kept for 60 s.

import { platformDomain, zarvoConfig, type ZarvoConfig } from "./config";
import { ConfigurationError } from "./errors";
import type { FetchFunction } from "./http";
import { PlatformClient } from "./client";

export const INSTANCE_CACHE_MS = 60_000;

export interface InstanceUrlResolverOptions {
  /** Default: the global configuration's. */
  publishableKey?: string | null;
  subdomainUrl?: string | null;
  fetch?: FetchFunction;
  config?: () => Readonly<ZarvoConfig>;
  now?: () => number;
}

const cache = new Map<string, { url: string; at: number }>();

const trim = (url: string) => url.replace(/\/+$/, "");
const isObject = (v: unknown): v is Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v);
const firstText = (o: Record<string, unknown>, names: string[]) => {
  for (const name of names) {
    const v = o[name];
    if (typeof v === "string" && v !== "") return v;
  }
  return "";
};

/** The sign-in site named by a discovery answer, or "" when it names none. */
export function siteFromAnswer(parsed: unknown, domain: string): string {
  if (!isObject(parsed)) return "";
  const holder = isObject(parsed.instance)
    ? parsed.instance
    : isObject(parsed.data)
      ? parsed.data
      : parsed;
  const url = firstText(holder, ["url", "subdomain_url", "instance_url"]);
  if (url) return trim(url);
  const host = firstText(holder, ["host", "domain", "hostname"]);
  if (host) return trim(host.startsWith("http") ? host : `https://${host}`);
  const sub = firstText(holder, ["subdomain"]);
  if (sub && domain) return trim(`https://${sub}.${domain}`);
  return "";
}

export class InstanceUrlResolver {
  private readonly options: InstanceUrlResolverOptions;
  private readonly config: () => Readonly<ZarvoConfig>;

  constructor(options: InstanceUrlResolverOptions = {}) {
    this.options = options;
    this.config = options.config ?? zarvoConfig;
  }

  static clearCache(): void {
    cache.clear();
  }

  async resolveUrl(): Promise<string> {
    const config = this.config();
    const subdomainUrl =
      this.options.subdomainUrl !== undefined ? this.options.subdomainUrl : config.subdomainUrl;
    if (subdomainUrl) return trim(subdomainUrl);
    const key =
      this.options.publishableKey !== undefined
        ? this.options.publishableKey
        : config.publishableKey;
    if (!key)
      throw new ConfigurationError("set publishableKey or subdomainUrl to build Zarvo URLs");
    const now = (this.options.now ?? Date.now)();
    const cacheKey = `instance-url:${key}`;
    const kept = cache.get(cacheKey);
    if (kept && now - kept.at < INSTANCE_CACHE_MS) return kept.url;
    if (kept) cache.delete(cacheKey);
    if (!config.platformUrl) {
      throw new ConfigurationError("set platformUrl to discover the Zarvo sign-in site");
    }
    // The central API, told the key as the header too.
    const central = new PlatformClient({
      apiBaseUrl: `${trim(config.platformUrl)}/api/v1`,
      publishableKey: key,
      secretKey: null,
      fetch: this.options.fetch,
      config: this.config,
    });
    const answer = await central.subdomains.findByPk(key);
    const site = siteFromAnswer(answer.bodyParsed, platformDomain(config));
    if (!site) throw new ConfigurationError("could not resolve subdomain URL from API response");
    cache.set(cacheKey, { url: site, at: now });
    return site;
  }
}
