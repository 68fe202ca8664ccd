// Drives the real shell through WebKitWebDriver for the database checks (end to end and bench):
// a private configuration directory, the shell started with --automation, and the front end's
// database code bundled from web/db so it runs inside the shell's own page.

import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import { remote } from "webdriverio";

export const root = resolve(import.meta.dirname, "../..");
export const shellBinary = process.env.TOVALUNE_BIN ?? join(root, "build/cmake/native/tovalune");

async function freePort() {
  return new Promise((ok, fail) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", fail);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
  });
}

/** web/db as one script that sets globalThis.TovaluneDb (the same code the pages bundle). */
export async function bundleDb() {
  const out = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: { entry: join(root, "web/db/index.ts"), formats: ["iife"], name: "TovaluneDb" },
    },
  });
  const chunk = (Array.isArray(out) ? out[0] : out).output.find((o) => o.type === "chunk");
  return chunk.code;
}

/** A fresh configuration (and cache) home for one run; the shell never sees the learner's data. */
export function freshHome() {
  return mkdtempSync(join(tmpdir(), "tovalune-ndb-e2e-"));
}

export function dbFile(home, name = "tovalune") {
  return join(home, "config", "in.zarvo.tovalune", `ndb-${name}.db`);
}

/** Starts WebKitWebDriver and a shell session over `home`; gives {browser, stop}. */
export async function startShell(home) {
  const port = await freePort();
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_DATA_HOME: join(home, "data"),
  };
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  try {
    const browser = await remote({
      hostname: "127.0.0.1",
      port,
      logLevel: process.env.NDB_E2E_LOG ?? "error",
      connectionRetryCount: 2,
      capabilities: {
        "wdio:enforceWebDriverClassic": true,
        "webkitgtk:browserOptions": { binary: shellBinary, args: ["--automation"] },
      },
    });
    await browser.waitUntil(
      () =>
        browser.execute(
          () => typeof window.tovaluneShell === "object" && document.readyState === "complete",
        ),
      { timeout: 15000, timeoutMsg: "the shell's page never got its bridge" },
    );
    const stop = async () => {
      await browser.deleteSession().catch(() => undefined);
      driver.kill();
    };
    return { browser, stop };
  } catch (err) {
    driver.kill();
    throw err;
  }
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
