// Test support: the real account platform of tovalune-server on a free loopback port, and its
// sign-in form driven with plain HTTP requests where the sign-in window would show it.

import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { freePort } from "./test-platform";

export const SERVER_BINARY = resolve(__dirname, "../../build/cmake/server/tovalune-server");
export const TEST_PASSWORD = "pixel lanterns over the harbor 42";

export interface LocalPlatform {
  origin: string;
  publishableKey: string;
  /** Stops the server and removes its data folder. */
  stop(): Promise<void>;
}

/** Starts the server with the platform (and sync) on SQLite, or on `database` when given. */
export async function startLocalPlatform(database?: string): Promise<LocalPlatform> {
  const data = mkdtempSync(join(tmpdir(), "tovalune-platform-"));
  const store = database ? ["--database", database] : [];
  const made = execFileSync(SERVER_BINARY, ["--data", data, ...store, "--new-instance"], {
    encoding: "utf8",
  });
  const publishableKey = /^publishable key (\S+)$/m.exec(made)?.[1];
  if (!publishableKey) throw new Error(`no publishable key in: ${made}`);
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const child = spawn(
    SERVER_BINARY,
    ["--listen", `127.0.0.1:${port}`, "--data", data, "--accounts", "on", ...store].concat([
      "--speaker",
      "off",
      "--listener",
      "off",
      "--coach",
      "off",
    ]),
    { stdio: "ignore" },
  );
  const exited = new Promise<void>((ok) => child.once("exit", () => ok()));
  const stop = async () => {
    child.kill("SIGTERM");
    await exited;
    rmSync(data, { recursive: true, force: true, maxRetries: 5 });
  };
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${origin}/v1/status`)).ok) return { origin, publishableKey, stop };
    } catch {
      // not listening yet
    }
    await new Promise((ok) => setTimeout(ok, 100));
  }
  await stop();
  throw new Error(`tovalune-server did not start on ${origin}`);
}

/**
 * What the sign-in window does with the site: show the form, send it as the learner would, and
 * give the address the site sends the browser back to.
 */
export function driveSignInForm(
  action: "sign_up" | "sign_in",
  email: string,
  password = TEST_PASSWORD,
): (url: string) => Promise<string> {
  return async (url) => {
    const page = await fetch(url);
    const cookie = (page.headers.get("set-cookie") ?? "").split(";")[0]!;
    const html = await page.text();
    const hidden = Object.fromEntries(
      [...html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)"/g)].map((m) => [
        m[1]!,
        m[2]!.replace(/&amp;/g, "&"),
      ]),
    );
    const formAction = /<form method="post" action="([^"]+)"/.exec(html)?.[1];
    if (!formAction) throw new Error(`the sign-in page at ${url} has no form`);
    const sent = await fetch(new URL(formAction, url), {
      method: "POST",
      redirect: "manual",
      headers: { "Content-Type": "application/x-www-form-urlencoded", Cookie: cookie },
      body: new URLSearchParams({ ...hidden, email, password, name: "Ana", action }),
    });
    if (sent.status !== 303) throw new Error(`the ${action} form answered ${sent.status}`);
    return sent.headers.get("location")!;
  };
}
