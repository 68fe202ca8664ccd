// End to end: signing in through the default browser. The app runs with a loopback port of this
// run (--auth-loopback-port), the local platform's instance is registered with its redirect URI,
// and the default browser of the app's own XDG folders is Debian's chromium, headless, which the
// test drives over CDP: the platform's page, the listener's answer page, the app signed in with
// its refresh token in the keyring only; cancel frees the port for the next sign-in.
// Run under a display: bash scripts/with-display.sh node e2e/native/run.mjs browser-sign-in
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { freePort } from "../free-port.mjs";
import {
  cameBackWithCode,
  clearKeyring,
  filesHolding,
  folders,
  keyringToken,
  openAccountSection,
  passSheetsOrSay,
  press,
  settled,
  signOut,
  submitSiteForm,
  textOf,
} from "./account-steps.mjs";
import {
  binary,
  freshEnv,
  installUrlHandler,
  launch,
  processesEnded,
  screenshot,
  screenshotDir,
  waitFor,
} from "./harness.mjs";
import { sheetWindow, startLocalPlatform } from "./sign-in-window.mjs";

const kEmail = "browser.e2e@example.test";
const kPassword = "a slow boat on a wide river";
const kName = "Browser Learner";
const kBrowserAction = "No window? Sign in with my browser";
const kAnswerLine = "You are signed in. Go back to the app.";

/**
 * Makes headless chromium the default browser of a run's profile: a desktop entry in its
 * XDG_DATA_HOME and the http and https handlers in its XDG_CONFIG_HOME's mimeapps.list. Each
 * launch gets a throw-away profile folder and a DevTools port of chromium's choosing, and is
 * written down ("pid profile url") so the test can attach to it and end it.
 */
function installChromiumAsDefault(dirs) {
  const launches = join(dirs.base, "chromium-launches");
  const script = join(dirs.base, "default-browser");
  writeFileSync(
    script,
    "#!/bin/sh\n" +
      `profile=$(mktemp -d '${dirs.base}/chromium-profile.XXXXXX')\n` +
      `printf '%s %s %s\\n' "$$" "$profile" "$1" >> '${launches}'\n` +
      // The same pid: the launcher execs chromium itself.
      "exec chromium --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \\\n" +
      "  --disable-background-networking --disable-component-update --disable-sync \\\n" +
      '  --user-data-dir="$profile" --remote-debugging-port=0 "$1" >"$profile.log" 2>&1\n',
  );
  chmodSync(script, 0o755);
  installUrlHandler(dirs, "e2e-headless-chromium", "Chromium (headless, for this test)", script);
  return () =>
    (existsSync(launches) ? readFileSync(launches, "utf8") : "")
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const [pid, profile, url] = line.split(" ");
        return { pid: Number(pid), profile, url };
      });
}

/** Whether something accepts connections on a loopback port (a probe, not a bind). */
const listening = (port) =>
  new Promise((done) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("error", () => done(false));
  });

/** Attaches to a launched chromium once it has written the DevTools port it took. */
async function attach(launched) {
  const file = join(launched.profile, "DevToolsActivePort");
  const port = await waitFor(
    "chromium's DevTools port",
    () => {
      // The port on the first line, the browser's path on the second: whole once both are there.
      const lines = existsSync(file) ? readFileSync(file, "utf8").split("\n") : [];
      return lines.length >= 2 && /^\d+$/.test(lines[0]) ? lines[0] : "";
    },
    30000,
  );
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  return { browser, launched };
}

/** Ends a launched chromium: asked over CDP, then by its pid if it outstays. */
async function closeChromium(attached) {
  if (!attached) return;
  const { browser, launched } = attached;
  try {
    const session = await browser.newBrowserCDPSession();
    await session.send("Browser.close");
  } catch {
    // the connection is gone with the browser
  }
  await browser.close().catch(() => {});
  try {
    await processesEnded([launched.pid], 10000);
  } catch {
    try {
      process.kill(launched.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

/** The chromium page that shows the platform's sign-in. */
async function signInPage(browser) {
  return waitFor(
    "the platform's page in chromium",
    () =>
      browser
        .contexts()
        .flatMap((c) => c.pages())
        .find((p) => p.url().includes("/sign-in?")),
    20000,
  );
}

// The screen's "Sign in" (the sign-in window), then the browser action once the window shows.
async function startBrowserSignIn(app) {
  assert.equal(await settled(app), "signin");
  assert.ok(await press(app, "Sign in", ".signin"), "the sign-in screen has its button");
  await waitFor("the sign-in window", sheetWindow, 20000);
  await waitFor("the browser action", () => press(app, kBrowserAction, ".signin"), 10000);
  await waitFor(
    "the browser wording",
    async () => (await textOf(app, ".signin__wait")) === "Finish the sign-in in your browser…",
    10000,
  );
}

/** The next chromium the app launches, attached, with the address it was given. */
async function nextChromium(ctx, before) {
  const launched = await waitFor(
    "the app to open the default browser",
    () => ctx.launches()[before],
    20000,
  );
  ctx.chromium = await attach(launched);
  return ctx.chromium;
}

// The learner signs in on the platform's page in chromium; gives the page the browser shows last.
async function signInInChromium(ctx, shot) {
  const page = await signInPage(ctx.chromium.browser);
  await page.waitForSelector("#email");
  await page.fill("#email", kEmail);
  await page.fill("#password", kPassword);
  await page.click('button[value="sign_in"]');
  await page.waitForURL((url) => url.href.startsWith(`${ctx.redirectUri}?code=`), {
    timeout: 20000,
  });
  await page.waitForFunction((line) => document.body?.innerText.includes(line), kAnswerLine, {
    timeout: 20000,
  });
  if (shot) await page.screenshot({ path: join(screenshotDir, `${shot}.png`) });
  return page;
}

async function startApp(ctx) {
  const app = await launch(ctx.home.env, { binary, args: ctx.appArgs });
  await waitFor(
    "the bridge",
    () => app.browser.execute(() => typeof window.tovaluneShell?.invoke === "function"),
    15000,
  );
  ctx.app = app;
  return app.browser;
}

/** Runs the app with these arguments only to its exit: its code and standard error. */
function runToExit(args, env) {
  return new Promise((done, fail) => {
    const child = spawn(binary, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.once("error", fail);
    child.once("exit", (code) => done({ code, stderr }));
  });
}

export async function setup() {
  const loopbackPort = await freePort();
  const redirectUri = `http://127.0.0.1:${loopbackPort}/auth`;
  const { data, instance, server, appArgs } = await startLocalPlatform("tovalune-e2e-browser-", {
    redirectUris: ["tovalune://auth", redirectUri],
  });
  const site = `${server.url}/s/${instance}`;
  // The account the learner signs in with, made at the platform first.
  const made = await submitSiteForm(site, redirectUri, {
    email: kEmail,
    password: kPassword,
    name: kName,
    action: "sign_up",
  });
  assert.ok(cameBackWithCode(made), `the account was made: ${made.status}`);
  const home = freshEnv();
  const launches = installChromiumAsDefault(home.dirs);
  await clearKeyring();
  return {
    data,
    server,
    site,
    home,
    launches,
    loopbackPort,
    redirectUri,
    appArgs: [...appArgs, `--auth-loopback-port=${loopbackPort}`],
    app: null,
    chromium: null,
  };
}

export async function teardown(ctx) {
  await closeChromium(ctx.chromium);
  await ctx.app?.close();
  await ctx.server.stop();
  await clearKeyring();
  for (const { pid } of ctx.launches()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended with its test
    }
  }
  rmSync(ctx.home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  rmSync(ctx.data, { recursive: true, force: true });
}

export const tests = [
  {
    name: "the app refuses a loopback port out of range at start, saying why",
    async run(ctx) {
      for (const bad of ["0", "65536", "-1", "80a", ""]) {
        const { code, stderr } = await runToExit([`--auth-loopback-port=${bad}`], ctx.home.env);
        assert.equal(code, 2, `--auth-loopback-port=${bad}: exit code (${stderr})`);
        assert.match(
          stderr,
          /--auth-loopback-port \(or TOVALUNE_AUTH_LOOPBACK_PORT\): a loopback port must be a whole number from 1 to 65535/,
          `--auth-loopback-port=${bad}`,
        );
      }
    },
  },
  {
    name: "a sign-in in the default browser comes back through the loopback port of the run",
    async run(ctx) {
      const app = await startApp(ctx);
      await startBrowserSignIn(app);
      const { launched } = await nextChromium(ctx, 0);
      // The app opened the platform's page asking to come back to this run's port.
      const asked = new URL(launched.url);
      assert.equal(asked.searchParams.get("redirect_uri"), ctx.redirectUri, launched.url);
      assert.ok(launched.url.startsWith(`${ctx.site}/sign-in?`), launched.url);
      assert.ok(await listening(ctx.loopbackPort), "the app listens on the run's port");
      assert.equal(await sheetWindow(), undefined, "the sign-in window was closed");
      await screenshot(app, "browser-sign-in-waiting");

      await signInInChromium(ctx, "browser-sign-in-answer");
      await passSheetsOrSay(app);
      await openAccountSection(app);
      assert.equal(await textOf(app, ".account__email"), kEmail);
      assert.equal(await textOf(app, ".account__name"), kName);
      const token = await keyringToken();
      assert.ok(token && token.length >= 16, `a refresh token in the keyring: ${token}`);
      assert.deepEqual(await filesHolding(folders(ctx.home), token), [], "no file holds it");
      // The listener is gone with its one answer.
      await waitFor("the port to be free", async () => !(await listening(ctx.loopbackPort)));
      await closeChromium(ctx.chromium);
      ctx.chromium = null;
    },
  },
  {
    name: "cancel while the browser is open frees the port, and the next sign-in binds it again",
    async run(ctx) {
      const app = ctx.app?.browser ?? (await startApp(ctx));
      const signedIn = await app.execute(() => !document.querySelector('[data-screen="signin"]'));
      if (signedIn) await signOut(app);
      const before = ctx.launches().length;
      await startBrowserSignIn(app);
      await nextChromium(ctx, before);
      await waitFor("the app to listen", () => listening(ctx.loopbackPort), 10000);
      assert.ok(await press(app, "Cancel", ".signin"), "the sign-in screen's Cancel");
      await waitFor("the sign-in screen's button", () =>
        app.execute(() =>
          [...document.querySelectorAll(".signin button")].some(
            (b) => b.textContent.trim() === "Sign in",
          ),
        ),
      );
      await waitFor("the port to be free", async () => !(await listening(ctx.loopbackPort)));
      assert.equal(await keyringToken(), null, "a cancelled sign-in keeps no token");
      await closeChromium(ctx.chromium);
      ctx.chromium = null;

      // The port is the app's again for the next sign-in, which completes.
      await startBrowserSignIn(app);
      await nextChromium(ctx, before + 1);
      await waitFor("the app to listen again", () => listening(ctx.loopbackPort), 10000);
      await signInInChromium(ctx);
      await passSheetsOrSay(app);
      await openAccountSection(app);
      assert.equal(await textOf(app, ".account__email"), kEmail);
      assert.ok(await keyringToken(), "the keyring holds the new session's token");
    },
  },
];
