// Sign-in and the account platform's client.
export { configureZarvo, platformDomain, resetZarvoConfig, zarvoConfig } from "./config";
export type { HttpLogger, ZarvoConfig } from "./config";
export { ConfigurationError, InvalidTokenError, ZarvoError } from "./errors";
export { MAX_BODY_CHARS, PlatformHttp, isRetried, joinUrl } from "./http";
export type { FetchFunction, HttpMethod, PlatformHttpOptions, PlatformResponse } from "./http";
export {
  PlatformClient,
  Resource,
  SessionConfigResource,
  SessionTokensResource,
  SessionsResource,
  SubdomainsResource,
  TokensResource,
  readTokenSet,
  searchText,
  unwrapData,
} from "./client";
export type { PlatformClientOptions, SessionConfig, TokenSet } from "./client";
export { INSTANCE_CACHE_MS, InstanceUrlResolver, siteFromAnswer } from "./resolver";
export type { InstanceUrlResolverOptions } from "./resolver";
export { AccountSession, REFRESH_TOKEN_KEY, decodeClaims, memoryStorage } from "./session";
export type { AccountSessionOptions, Claims, SessionChange, TokenStorage } from "./session";
export { AccountAuth, base64url, callbackCode, pkcePair, userFromClaims } from "./auth";
export type { AccountAuthOptions, AccountUser, AuthHost } from "./auth";
export { keyringStorage } from "./keyring";
export type { Invoke, KeyringStorage } from "./keyring";
export {
  DELETE_FAILED,
  LOOPBACK_PORT,
  LOOPBACK_REDIRECT_URI,
  NATIVE_REDIRECT_URI,
  SIGNED_IN_AT_KEY,
  SYNC_KEY_PREFIX,
  SignIn,
  URL_SCHEME,
  firstSignInState,
  loopbackRedirectUri,
  signInMode,
} from "./signin";
export type {
  PageAddress,
  PageStorage,
  SignInMode,
  SignInOptions,
  SignInState,
  SignInStatus,
} from "./signin";
export { PROVIDER_LABELS, providerLabel, signedInLine } from "./texts";
