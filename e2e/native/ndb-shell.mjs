// The database checks (end to end and bench) on the real shell of harness.mjs: the front end's
// database code is bundled from web/db and run inside the shell's own page.

import { join } from "node:path";
import { freshEnv, launch, root, sleep } from "./harness.mjs";
import { bundleForPage } from "./page-bundle.mjs";

export { root };

/** web/db as one script that sets globalThis.TovaluneDb (the same code the pages bundle). */
export const bundleDb = () => bundleForPage(join(root, "web/db/index.ts"), "TovaluneDb");

/** Fresh XDG directories for one run; the shell never sees the learner's data. */
export const freshHome = freshEnv;

export function dbFile(home, name = "tovalune") {
  return join(home.dirs.config, "in.zarvo.tovalune", `ndb-${name}.db`);
}

/** Starts the shell over `home` with its page ready; `stop` returns once the app has exited. */
export async function startShell(home) {
  const app = await launch(home.env);
  const stop = async () => {
    // Returns once the app has exited: the next start must not find this instance still running
    // (it would be activated instead).
    await app.close();
    await sleep(50);
  };
  try {
    await app.browser.waitUntil(
      () =>
        app.browser.execute(
          () => typeof window.tovaluneShell === "object" && document.readyState === "complete",
        ),
      { timeout: 15000, timeoutMsg: "the shell's page never got its bridge" },
    );
  } catch (err) {
    await stop();
    throw err;
  }
  return { browser: app.browser, stop };
}

/**
 * Loads the shell's panel page into the main window: a page of the shell with its bridge that
 * opens no database of its own. The shell keeps one SQLite connection for the whole app, so a
 * check of its own store must not share it with the app page's background writes.
 */
export async function loadStoreFreePage(browser) {
  await browser.execute(() => window.location.assign("/tray.html"));
  await browser.waitUntil(
    () =>
      browser.execute(
        () =>
          window.location.pathname === "/tray.html" &&
          typeof window.tovaluneShell === "object" &&
          document.readyState === "complete",
      ),
    { timeout: 15000, timeoutMsg: "the panel page never loaded in the main window" },
  );
}

/**
 * Loads the database bundle into the page (once per page load). It goes in as the body of the
 * automation script itself: the page's CSP forbids eval, and rightly so.
 */
export async function injectDb(browser, code) {
  await browser.execute(
    `if (!globalThis.TovaluneDb) { ${code}\n globalThis.TovaluneDb = TovaluneDb; }`,
  );
}
