// The app's sign-in window as the suites meet it: finding it on the display, typing into its
// page, and the local account platform it signs in to.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { run, serverBinary, sleep, startApiServer, waitFor } from "./harness.mjs";

export const SHEET_TITLE = "Sign in to Tovalune";

/** The sign-in windows on show (xdotool exits 1 when there is none). */
export async function sheetWindows() {
  try {
    const { stdout } = await run("xdotool", [
      "search",
      "--onlyvisible",
      "--name",
      `^${SHEET_TITLE}$`,
    ]);
    return stdout.split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

export const sheetWindow = async () => (await sheetWindows())[0];

/** Keys typed into the sign-in window once its page is there, as a learner would. */
export async function typeIntoSheet(steps, timeoutMs = 15000) {
  const sheet = await waitFor("the sign-in window", sheetWindow, timeoutMs);
  await run("xdotool", ["windowactivate", "--sync", sheet]).catch(() => {});
  await sleep(1500);
  for (const [kind, value] of steps) {
    if (kind === "type") await run("xdotool", ["type", "--delay", "15", value]);
    else await run("xdotool", ["key", value]);
    await sleep(100);
  }
}

/**
 * The server with the account platform on a free port and an instance registered in its data
 * folder (with these redirect URIs, else the app's own); `appArgs` start the app against it.
 */
export async function startLocalPlatform(prefix, { redirectUris = [] } = {}) {
  const data = mkdtempSync(join(tmpdir(), prefix));
  const { stdout } = await run(serverBinary, [
    "--data",
    data,
    "--accounts",
    "on",
    "--new-instance",
    ...redirectUris.flatMap((uri) => ["--redirect-uri", uri]),
  ]);
  const key = /publishable key (\S+)/.exec(stdout)?.[1];
  const instance = /instance (\S+)/.exec(stdout)?.[1];
  if (!key || !instance) throw new Error(`no instance in: ${stdout}`);
  // The registered instance's data folder replaces the helper's fresh one (the last --data wins).
  const server = await startApiServer(["--accounts", "on", "--data", data]);
  const appArgs = [
    "--automation",
    `--api-url=${server.url}`,
    `--publishable-key=${key}`,
    `--platform-url=${server.url}`,
    `--account-url=${server.url}`,
  ];
  return { data, key, instance, server, appArgs };
}
