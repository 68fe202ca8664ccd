// The application's sign-in: its mode, the observed SignInState, start-up, sign in and out,
// access tokens for the API and deleting the account.

import { ACCOUNT_KEY, PROVIDER_KEY, SESSION_KEY } from "../db";
import { appConfig, isLoopbackPort } from "../shell";
import { AccountAuth, type AccountUser } from "./auth";
import type { FetchFunction } from "./http";
import { errorText, keyringStorage, type Invoke, type KeyringStorage } from "./keyring";

export type SignInStatus = "off" | "loading" | "signedOut" | "signingIn" | "signedIn";

export interface SignInState {
  status: SignInStatus;
  user: AccountUser | null;
  /** Text of the last sign-in failure, or "". */
  error: string;
  /** While signing in: whether the default browser is used instead of the sign-in window. */
  inBrowser: boolean;
}

export type SignInMode = "desktop" | "web" | "off";

export const SIGNED_IN_AT_KEY = "tovalune.signed_in_at";
export const SYNC_KEY_PREFIX = "tovalune.sync.";
export const URL_SCHEME = "tovalune";
export const NATIVE_REDIRECT_URI = "tovalune://auth";
export const LOOPBACK_PORT = 47823;
/** The browser sign-in's redirect URI for a loopback port. */
export const loopbackRedirectUri = (port: number): string => `http://127.0.0.1:${port}/auth`;
export const LOOPBACK_REDIRECT_URI = loopbackRedirectUri(LOOPBACK_PORT);
export const DELETE_FAILED =
  "We could not delete your account. Check your connection and try again. Nothing was removed.";

/** Desktop with a key inside the shell, web page on the application's own site, else off. */
export function signInMode(input: {
  inShell: boolean;
  web: boolean;
  publishableKey: string;
}): SignInMode {
  if (input.inShell) return input.publishableKey ? "desktop" : "off";
  return input.web ? "web" : "off";
}

export function firstSignInState(mode: SignInMode): SignInState {
  return { status: mode === "off" ? "off" : "loading", user: null, error: "", inBrowser: false };
}

/** The page's local storage as the flow uses it. */
export type PageStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

/** What the web page variant needs of its page. */
export interface PageAddress {
  /** The query of the address, with its "?" or "". */
  search(): string;
  /** Removes the query from the address without reloading. */
  clearQuery(): void;
  navigate(url: string): void;
}

export interface SignInOptions {
  mode: SignInMode;
  publishableKey?: string;
  /** The sign-in site when known without discovery. */
  instanceUrl?: string | null;
  /** The shell's native commands (desktop). */
  invoke?: Invoke;
  /** The browser sign-in's loopback port: this one, else the run's configured one, else LOOPBACK_PORT. */
  loopbackPort?: number;
  storage: PageStorage;
  reload: () => void;
  /** Asks the API to forget the learner's server data (DELETE /v1/me). */
  forgetServerData: () => Promise<void>;
  /** Empties the application's collections. */
  truncateData: () => Promise<void>;
  page?: PageAddress;
  fetch?: FetchFunction;
  now?: () => number;
  log?: Pick<Console, "info" | "warn" | "error">;
}

type Listener = () => void;

export class SignIn {
  readonly mode: SignInMode;
  private state: SignInState;
  private readonly listeners = new Set<Listener>();
  private readonly options: SignInOptions;
  private readonly log: Pick<Console, "info" | "warn" | "error">;
  private readonly now: () => number;
  private readonly loopbackPort: number;
  private auth: AccountAuth | null = null;
  private keyring: KeyringStorage | null = null;
  private started: Promise<void> | null = null;
  private running: Promise<void> | null = null;
  private browserRun: Promise<void> | null = null;
  private useBrowser = false;
  private nativeWindow = false;
  private reloading = false;

  constructor(options: SignInOptions) {
    this.options = options;
    this.mode = options.mode;
    this.state = firstSignInState(options.mode);
    this.log = options.log ?? console;
    this.now = options.now ?? Date.now;
    const port = options.loopbackPort ?? appConfig().authLoopbackPort ?? LOOPBACK_PORT;
    // The shell takes only a bindable port; anything else fails at the first browser sign-in.
    if (!isLoopbackPort(port)) throw new Error(`auth: ${port} is not a loopback port`);
    this.loopbackPort = port;
  }

  /** The current state; the same object until the next change. */
  getState = (): SignInState => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Whether "No window? Sign in with my browser" may be offered. */
  get browserAllowed(): boolean {
    return this.mode === "desktop";
  }

  /** Restores the session of an earlier run; runs once. */
  start(): Promise<void> {
    this.started ??=
      this.mode === "desktop"
        ? this.startDesktop()
        : this.mode === "web"
          ? this.startWeb()
          : Promise.resolve();
    return this.started;
  }

  private async startDesktop(): Promise<void> {
    try {
      await this.restoreDesktop();
    } catch (error) {
      // Never left loading: the learner can still sign in, or read why not.
      this.log.error("auth: the sign-in could not start", errorText(error));
      this.apply({ status: "signedOut", user: null, error: errorText(error) });
    }
  }

  private async restoreDesktop(): Promise<void> {
    const invoke = this.invoke();
    try {
      this.nativeWindow = (await invoke("auth_mode")) === "native";
    } catch {
      this.nativeWindow = false;
    }
    this.keyring = await keyringStorage(invoke, this.log);
    const loopbackUri = loopbackRedirectUri(this.loopbackPort);
    this.auth = new AccountAuth(
      {
        publishableKey: this.options.publishableKey ?? "",
        instanceUrl: this.options.instanceUrl,
        fetch: this.options.fetch,
        now: this.options.now,
        onChange: (user) =>
          this.apply(user ? { status: "signedIn", user } : { status: "signedOut", user: null }),
      },
      {
        storage: this.keyring,
        redirectUri: () => (this.windowFlow() ? NATIVE_REDIRECT_URI : loopbackUri),
        session: async (url, redirectUri) => {
          const back =
            redirectUri === NATIVE_REDIRECT_URI
              ? await invoke("auth_native", { url, scheme: URL_SCHEME })
              : await invoke("auth_session", { url, port: this.loopbackPort });
          return typeof back === "string" && back !== "" ? back : null;
        },
      },
    );
    let user: AccountUser | null = null;
    try {
      user = await this.auth.restore();
    } catch (error) {
      this.log.warn("auth: the session was not restored", errorText(error));
    }
    this.apply(user ? { status: "signedIn", user } : { status: "signedOut", user: null });
  }

  private async startWeb(): Promise<void> {
    const page = this.options.page;
    const params = new URLSearchParams(page?.search() ?? "");
    const signinError = params.get("signin_error") ?? "";
    if (params.has("signin_error")) page?.clearQuery();
    try {
      const answer = await this.fetch("/auth/me", {
        cache: "no-store",
        credentials: "same-origin",
      });
      const user = answer.ok ? webUser(await answer.json().catch(() => null)) : null;
      this.apply(
        user
          ? { status: "signedIn", user, error: "" }
          : { status: "signedOut", user: null, error: signinError },
      );
    } catch (error) {
      this.apply({ status: "signedOut", user: null, error: errorText(error) });
    }
  }

  private windowFlow(): boolean {
    return this.nativeWindow && !this.useBrowser;
  }

  private invoke(): Invoke {
    const invoke = this.options.invoke;
    if (!invoke) throw new Error("auth: the desktop sign-in needs the shell");
    return invoke;
  }

  private fetch(url: string, init?: RequestInit): Promise<Response> {
    return (this.options.fetch ?? ((u, i) => globalThis.fetch(u, i)))(url, init);
  }

  private storeGet(key: string): string | null {
    try {
      return this.options.storage.getItem(key);
    } catch {
      return null;
    }
  }

  private storeSet(key: string, value: string): void {
    try {
      this.options.storage.setItem(key, value);
    } catch (error) {
      this.log.warn(`auth: ${key} was not stored`, errorText(error));
    }
  }

  private storeRemove(key: string): void {
    try {
      this.options.storage.removeItem(key);
    } catch {
      // Nothing to keep then.
    }
  }

  /** Every change goes through here: a new account reloads the page instead of being shown. */
  private apply(change: Partial<SignInState>): void {
    if (this.reloading) return;
    const user = change.user;
    if (user) {
      if (user.provider) this.storeSet(PROVIDER_KEY, user.provider);
      if (user.sessionId) this.storeSet(SESSION_KEY, user.sessionId);
      if (user.id !== this.storeGet(ACCOUNT_KEY)) {
        this.storeSet(ACCOUNT_KEY, user.id);
        this.reload();
        return;
      }
    }
    const next = { ...this.state, ...change };
    if (sameState(next, this.state)) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  /** Reloads once the refresh token has reached the keyring, so the next page finds it. */
  private reload(): void {
    this.reloading = true;
    const written = this.keyring?.settled() ?? Promise.resolve();
    void written.then(() => this.options.reload());
  }

  signIn(): Promise<void> {
    if (this.mode === "off") return Promise.resolve();
    if (this.running) return this.running;
    if (this.mode === "web") {
      this.apply({ status: "signingIn", error: "", inBrowser: false });
      this.options.page?.navigate("/auth/start");
      // The page leaves; this sign-in ends with it.
      this.running = new Promise<void>(() => undefined);
      return this.running;
    }
    this.running = this.signInDesktop().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async signInDesktop(): Promise<void> {
    try {
      // A restore still running would otherwise overwrite the sign-in's state when it ends.
      await this.start();
      // Without a sign-in window the loopback flow is the browser's from the start.
      this.apply({ status: "signingIn", error: "", inBrowser: !this.windowFlow() });
      if (!this.auth) throw new Error("auth: sign-in is not ready");
      // A token kept through a start that could not reach the platform needs no window.
      const kept = this.auth.session.hasRefreshToken() ? await this.auth.restore() : null;
      if (kept) {
        this.apply({ status: "signedIn", user: kept, error: "", inBrowser: false });
        return;
      }
      const user = await this.auth.signIn();
      if (user) {
        this.storeSet(SIGNED_IN_AT_KEY, new Date(this.now()).toISOString());
        this.apply({ status: "signedIn", user, error: "", inBrowser: false });
      } else {
        this.apply({ status: "signedOut", user: null, error: "", inBrowser: false });
      }
    } catch (error) {
      this.apply({ status: "signedOut", user: null, error: errorText(error), inBrowser: false });
    }
  }

  /** Desktop: ends the pending sign-in and starts one through the default browser. */
  signInWithBrowser(): Promise<void> {
    if (this.mode !== "desktop") return Promise.resolve();
    this.browserRun ??= (async () => {
      try {
        const pending = this.running;
        if (pending) {
          await this.invoke()("auth_cancel").catch((error: unknown) =>
            this.log.warn("auth: the sign-in window was not closed", errorText(error)),
          );
          await pending;
        }
        this.useBrowser = true;
        await this.signIn();
      } finally {
        this.useBrowser = false;
        this.browserRun = null;
      }
    })();
    return this.browserRun;
  }

  /** Desktop: asks the shell to end the pending window or wait, without waiting for it. */
  cancel(): void {
    if (this.mode !== "desktop") return;
    void this.invoke()("auth_cancel").catch((error: unknown) =>
      this.log.warn("auth: the sign-in was not cancelled", errorText(error)),
    );
  }

  /** A current access token for the API client, or null. */
  async accessToken(): Promise<string | null> {
    if (this.mode !== "desktop") return null;
    try {
      await this.start();
      return (await this.auth?.getToken()) ?? null;
    } catch {
      return null;
    }
  }

  async signOut(): Promise<void> {
    if (this.mode === "off") return;
    if (this.mode === "web") {
      await this.fetch("/auth/signout", { method: "POST", credentials: "same-origin" }).catch(
        () => undefined,
      );
    } else {
      await this.auth?.signOut().catch(() => undefined);
    }
    this.storeRemove(SIGNED_IN_AT_KEY);
    this.apply({ status: "signedOut", user: null, error: "" });
  }

  /**
   * Deletes the account and everything in it, then reloads. Fails with the dialog's text when the
   * platform failed, or when the API's forget request failed for an account the platform did not
   * know; nothing local is removed then.
   */
  async deleteAccount(): Promise<void> {
    if (this.mode === "off") throw new Error(DELETE_FAILED);
    const accountId = this.storeGet(ACCOUNT_KEY);
    // The API takes only tokens of live sessions, and the platform's deletion ends them: the
    // server data is forgotten first, and asked again after the platform only if that failed.
    let forgotten = await this.forget();
    let deleted: boolean;
    try {
      deleted = this.mode === "web" ? await this.deleteWebAccount() : await this.deleteAtPlatform();
    } catch (error) {
      this.log.warn("account: the account was not deleted", errorText(error));
      // The server's copy is gone while the account stays: the next sync sends everything again.
      if (forgotten && accountId) this.storeRemove(SYNC_KEY_PREFIX + accountId);
      throw new Error(DELETE_FAILED, { cause: error });
    }
    if (!forgotten) forgotten = await this.forget();
    if (!forgotten && !deleted) throw new Error(DELETE_FAILED);
    await this.options
      .truncateData()
      .catch((error: unknown) =>
        this.log.warn("account: the local data was not removed", errorText(error)),
      );
    for (const key of [ACCOUNT_KEY, PROVIDER_KEY, SESSION_KEY]) this.storeRemove(key);
    if (accountId) this.storeRemove(SYNC_KEY_PREFIX + accountId);
    await this.signOut();
    this.reload();
  }

  private async forget(): Promise<boolean> {
    try {
      await this.options.forgetServerData();
      return true;
    } catch (error) {
      this.log.warn("account: the server data was not forgotten", errorText(error));
      return false;
    }
  }

  private async deleteAtPlatform(): Promise<boolean> {
    await this.start();
    if (!this.auth) throw new Error("The account can not be deleted with no sign-in");
    return this.auth.deleteAccount();
  }

  private async deleteWebAccount(): Promise<boolean> {
    const answer = await this.fetch("/auth/account", {
      method: "DELETE",
      credentials: "same-origin",
    });
    if (answer.status === 409) return false;
    if (!answer.ok) throw new Error(`The account was not deleted (${answer.status})`);
    return true;
  }
}

function sameState(a: SignInState, b: SignInState): boolean {
  return (
    a.status === b.status &&
    a.error === b.error &&
    a.inBrowser === b.inBrowser &&
    JSON.stringify(a.user) === JSON.stringify(b.user)
  );
}

/** The `user` of an "/auth/me" answer, when it names one. */
function webUser(body: unknown): AccountUser | null {
  if (body === null || typeof body !== "object") return null;
  const u = (body as { user?: unknown }).user;
  if (u === null || typeof u !== "object") return null;
  const fields = u as Record<string, unknown>;
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);
  const id = text(fields.id);
  if (!id) return null;
  const user: AccountUser = { id };
  for (const name of ["email", "name", "avatarUrl", "provider", "sessionId"] as const) {
    const v = text(fields[name]);
    if (v !== undefined) user[name] = v;
  }
  return user;
}
