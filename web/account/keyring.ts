// The refresh token's store on the desktop: read once from the shell's secret store into memory,
// every change written back in order.

import { REFRESH_TOKEN_KEY, type TokenStorage } from "./session";

/** A native command of the shell's bridge. */
export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface KeyringStorage extends TokenStorage {
  /** Settles once every write so far has reached the secret store (or failed). */
  settled(): Promise<void>;
}

export async function keyringStorage(
  invoke: Invoke,
  log: Pick<Console, "warn"> = console,
): Promise<KeyringStorage> {
  let value: string | null = null;
  try {
    const stored = await invoke("secret_get", { name: REFRESH_TOKEN_KEY });
    value = typeof stored === "string" && stored !== "" ? stored : null;
  } catch {
    // A locked or missing keyring: signed out, never a file instead.
  }
  let writes = Promise.resolve();
  const queue = (write: () => Promise<unknown>, onError: (error: unknown) => void) => {
    writes = writes.then(write).then(() => undefined, onError);
  };
  return {
    get: (key) => (key === REFRESH_TOKEN_KEY ? value : null),
    set: (key, next) => {
      if (key !== REFRESH_TOKEN_KEY) return;
      value = next;
      queue(
        () => invoke("secret_set", { name: REFRESH_TOKEN_KEY, value: next }),
        (error) => log.warn("auth: the sign-in was not saved", errorText(error)),
      );
    },
    remove: (key) => {
      if (key !== REFRESH_TOKEN_KEY) return;
      value = null;
      queue(
        () => invoke("secret_remove", { name: REFRESH_TOKEN_KEY }),
        () => undefined,
      );
    },
    settled: () => writes,
  };
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
