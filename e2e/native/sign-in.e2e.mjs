// The shell's sign-in commands in the real app: the sign-in window against a stand-in account
// site on loopback, the loopback listener with a stand-in browser, cancel, the keyring, and the
// platform's settings of the run as the pages see them.
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { freePort } from "../free-port.mjs";
import {
  assert,
  assertEqual,
  binary,
  freshEnv,
  invoke,
  launch,
  run,
  screenshotScreen,
  sleep,
  waitFor,
} from "./harness.mjs";
import { SHEET_TITLE, sheetWindow, sheetWindows } from "./sign-in-window.mjs";

// The account site's stand-in: a page that stays (and sets a cookie), a server redirect to the
// callback scheme, and a page whose script goes there.
function startSite() {
  const server = createServer((req, res) => {
    if (req.url.startsWith("/go")) {
      res.writeHead(302, { Location: "tovalune://auth?code=abc&state=s1" });
      res.end();
    } else if (req.url.startsWith("/script")) {
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end(
        "<title>Site</title><p>One moment</p><script>" +
          "setTimeout(() => { location.href = 'tovalune://auth?error=access_denied'; }, 300);</script>",
      );
    } else {
      res.writeHead(200, {
        "Content-Type": "text/html",
        "Access-Control-Allow-Origin": "*",
        "Set-Cookie": "site_session=kept; Max-Age=86400; Path=/; HttpOnly",
      });
      res.end("<title>Site</title><h1>Sign in to the stand-in site</h1>");
    }
  });
  return new Promise((done) =>
    server.listen(0, "127.0.0.1", () =>
      done({ server, url: `http://127.0.0.1:${server.address().port}` }),
    ),
  );
}

// A default browser that behaves like one after a sign-in: it asks the listener for a favicon and
// then follows the redirect, writing down each answer it got.
function installRedirectingBrowser(dirs, port) {
  const script = join(dirs.base, "stand-in-browser");
  const log = join(dirs.base, "browser");
  writeFileSync(
    script,
    "#!/bin/sh\n" +
      `printf '%s\\n' "$1" > '${log}.opened'\n` +
      `curl -s -i 'http://127.0.0.1:${port}/favicon.ico' > '${log}.favicon'\n` +
      `curl -s -i 'http://127.0.0.1:${port}/auth?code=xyz&state=s2' > '${log}.page'\n`,
  );
  chmodSync(script, 0o755);
  mkdirSync(join(dirs.data, "applications"), { recursive: true });
  writeFileSync(
    join(dirs.data, "applications", "stand-in-browser.desktop"),
    "[Desktop Entry]\nType=Application\nName=Browser (test stand-in)\n" +
      `Exec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dirs.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n" +
      "x-scheme-handler/https=stand-in-browser.desktop\n",
  );
  const read = (name) =>
    existsSync(`${log}.${name}`) ? readFileSync(`${log}.${name}`, "utf8") : "";
  return { read };
}

// A waiting command started in the page; its outcome is read later with `outcome`.
async function start(browser, command, args) {
  await browser.execute(
    (name, params) => {
      window.__signIn = undefined;
      window.tovaluneShell.invoke(name, params).then(
        (value) => (window.__signIn = { ok: true, value }),
        (err) => (window.__signIn = { ok: false, message: String(err?.message ?? err) }),
      );
    },
    command,
    args,
  );
}
const outcome = (browser) => () => browser.execute(() => window.__signIn);

export async function setup() {
  const { dirs, env } = freshEnv();
  const site = await startSite();
  const loopbackPort = await freePort();
  const browserStandIn = installRedirectingBrowser(dirs, loopbackPort);
  const app = await launch(env, {
    binary,
    args: [
      "--automation",
      "--publishable-key=pk_test_e2e-1",
      `--platform-url=${site.url}/api/v1`,
      `--account-url=${site.url}`,
    ],
  });
  await waitFor(
    "the bridge",
    () => app.browser.execute(() => typeof window.tovaluneShell?.invoke === "function"),
    15000,
  );
  return { dirs, env, site, loopbackPort, browserStandIn, app, browser: app.browser };
}

export async function teardown(ctx) {
  await ctx.app.close();
  ctx.site.server.close();
}

export const tests = [
  {
    name: "the pages see the run's platform settings",
    async run({ browser, site }) {
      const config = await browser.execute(() => ({ ...window.__TOVALUNE__ }));
      assertEqual(config.publishableKey, "pk_test_e2e-1", "publishableKey");
      assertEqual(config.platformUrl, `${site.url}/api/v1`, "platformUrl");
      assertEqual(config.accountUrl, site.url, "accountUrl");
      // The platform's origin may be fetched by the pages.
      const fetched = await browser.executeAsync((url, done) => {
        fetch(url).then(
          (r) => done(r.status),
          (e) => done(String(e)),
        );
      }, `${site.url}/stay`);
      assertEqual(fetched, 200, "fetch of the platform's origin");
      // An origin the policy does not name stays closed, though it would answer.
      const other = await startSite();
      const refused = await browser.executeAsync((url, done) => {
        fetch(url).then(
          (r) => done(r.status),
          (e) => done(String(e)),
        );
      }, `${other.url}/stay`);
      other.server.close();
      assert(refused !== 200, "a fetch outside the policy was let through");
    },
  },
  {
    name: "addresses that are not https (or http on this machine) are refused at once",
    async run({ browser }) {
      for (const command of ["auth_native", "auth_session"]) {
        const args =
          command === "auth_native"
            ? { url: "http://accounts.example/sign-in", scheme: "tovalune" }
            : { url: "http://accounts.example/sign-in", port: 0 };
        const r = await invoke(browser, command, args);
        assertEqual(
          r,
          { ok: false, message: "the sign-in page must be an https address", isError: true },
          command,
        );
      }
      const scheme = await invoke(browser, "auth_native", {
        url: "https://a.example/",
        scheme: "https",
      });
      assertEqual(scheme.message, "the sign-in scheme is not valid", "a web scheme as callback");
      assertEqual((await sheetWindows()).length, 0, "sign-in windows");
    },
  },
  {
    name: "a server redirect to the callback scheme answers and closes the window",
    async run({ browser, site }) {
      const r = await invoke(browser, "auth_native", { url: `${site.url}/go`, scheme: "tovalune" });
      assertEqual(r, { ok: true, value: "tovalune://auth?code=abc&state=s1" }, "auth_native");
      await waitFor("the sign-in window to close", async () => (await sheetWindows()).length === 0);
    },
  },
  {
    name: "a page's own navigation to the callback scheme answers too",
    async run({ browser, site }) {
      await start(browser, "auth_native", { url: `${site.url}/script`, scheme: "tovalune" });
      const r = await waitFor("the answer", outcome(browser), 10000);
      assertEqual(r, { ok: true, value: "tovalune://auth?error=access_denied" }, "auth_native");
    },
  },
  {
    name: "the sign-in window over the main window; cancel closes it with null",
    async run({ browser, site }) {
      await start(browser, "auth_native", { url: `${site.url}/stay`, scheme: "tovalune" });
      const sheet = await waitFor("the sign-in window", sheetWindow, 10000);
      await sleep(800);
      await screenshotScreen("sign-in-window");
      const { stdout } = await run("xprop", ["-id", sheet, "WM_TRANSIENT_FOR", "_NET_WM_STATE"]);
      assert(/WM_TRANSIENT_FOR\(WINDOW\): window id # 0x/.test(stdout), `not transient: ${stdout}`);
      assert(/_NET_WM_STATE_MODAL/.test(stdout), `not modal: ${stdout}`);
      assertEqual(await browser.execute(() => window.__signIn), null, "no answer while it is open");
      assertEqual(await invoke(browser, "auth_cancel"), { ok: true, value: null }, "auth_cancel");
      assertEqual(
        await waitFor("the answer", outcome(browser), 5000),
        { ok: true, value: null },
        "answer",
      );
      await waitFor("the sign-in window to close", async () => (await sheetWindows()).length === 0);
    },
  },
  {
    name: "closing the sign-in window answers null",
    async run({ browser, site }) {
      await start(browser, "auth_native", { url: `${site.url}/stay`, scheme: "tovalune" });
      await waitFor("the sign-in window", sheetWindow, 10000);
      await run("wmctrl", ["-c", SHEET_TITLE]);
      assertEqual(
        await waitFor("the answer", outcome(browser), 5000),
        { ok: true, value: null },
        "answer",
      );
    },
  },
  {
    name: "a second sign-in replaces the first, which answers null",
    async run({ browser, site }) {
      await start(browser, "auth_native", { url: `${site.url}/stay`, scheme: "tovalune" });
      await waitFor("the sign-in window", sheetWindow, 10000);
      const second = await invoke(browser, "auth_native", {
        url: `${site.url}/go`,
        scheme: "tovalune",
      });
      assertEqual(second.value, "tovalune://auth?code=abc&state=s1", "the second sign-in");
      assertEqual(
        await waitFor("the first answer", outcome(browser), 5000),
        { ok: true, value: null },
        "first",
      );
      await waitFor("no sign-in window", async () => (await sheetWindows()).length === 0);
    },
  },
  {
    name: "the loopback sign-in answers the browser and replies the redirect",
    async run({ browser, loopbackPort, browserStandIn }) {
      const r = await invoke(browser, "auth_session", {
        url: "https://accounts.example/s/1/sign-in?x=1",
        port: loopbackPort,
      });
      assertEqual(
        r,
        { ok: true, value: `http://127.0.0.1:${loopbackPort}/auth?code=xyz&state=s2` },
        "auth_session",
      );
      assertEqual(
        browserStandIn.read("opened").trim(),
        "https://accounts.example/s/1/sign-in?x=1",
        "opened",
      );
      assert(
        browserStandIn.read("favicon").startsWith("HTTP/1.1 404 Not Found\r\n"),
        "the favicon's 404",
      );
      const page = browserStandIn.read("page");
      assert(
        page.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"),
        page,
      );
      assert(page.includes("You are signed in. Go back to the app."), page);
      // The port is free again.
      const again = createServer();
      await new Promise((done, fail) => {
        again.once("error", fail);
        again.listen(loopbackPort, "127.0.0.1", done);
      });
      again.close();
    },
  },
  {
    name: "auth_cancel ends a loopback wait with null",
    async run({ browser, dirs }) {
      // No browser that follows the redirect this time.
      writeFileSync(join(dirs.base, "stand-in-browser"), "#!/bin/sh\nexit 0\n");
      const port = await freePort();
      await start(browser, "auth_session", { url: "https://accounts.example/", port });
      await sleep(500);
      assertEqual(await browser.execute(() => window.__signIn), null, "still waiting");
      await invoke(browser, "auth_cancel");
      assertEqual(
        await waitFor("the answer", outcome(browser), 2000),
        { ok: true, value: null },
        "answer",
      );
    },
  },
  {
    name: "the refresh token goes to the keyring and nowhere else",
    async run({ browser, app, dirs }) {
      const name = { name: "zarvo_refresh_token" };
      const token = "rt_e2e_only_in_the_keyring_7f3a";
      assertEqual(await invoke(browser, "secret_get", name), { ok: true, value: null }, "before");
      assertEqual(
        await invoke(browser, "secret_set", { ...name, value: token }),
        { ok: true, value: null },
        "set",
      );
      assertEqual(await invoke(browser, "secret_get", name), { ok: true, value: token }, "get");
      const { stdout } = await run("secret-tool", [
        "lookup",
        "service",
        "in.zarvo.tovalune",
        "account",
        name.name,
      ]);
      assertEqual(stdout, token, "the keyring item");
      // Calls made without waiting for each other still reach the keyring in their order.
      const burst = await browser.executeAsync((done) => {
        const shell = window.tovaluneShell;
        const n = { name: "zarvo_refresh_token" };
        const calls = [];
        for (let i = 0; i < 5; i += 1) {
          calls.push(shell.invoke("secret_set", { ...n, value: `rt_burst_${i}` }));
          calls.push(shell.invoke("secret_remove", n));
        }
        calls.push(shell.invoke("secret_set", { ...n, value: "rt_burst_last" }));
        Promise.all(calls)
          .then(() => shell.invoke("secret_get", n))
          .then(done, (e) => done(String(e)));
      });
      assertEqual(burst, "rt_burst_last", "the last of calls made at once");
      assertEqual(
        await invoke(browser, "secret_set", { ...name, value: token }),
        { ok: true, value: null },
        "set again",
      );
      const other = await invoke(browser, "secret_get", { name: "other" });
      assertEqual(other.message, "unknown secret: other", "another name");
      // Let the sign-in window's web data reach its files, then look through every file of the run.
      await app.close();
      const files = [];
      const walk = (dir) => {
        for (const entry of readdirSync(dir, { withFileTypes: true })) {
          const path = join(dir, entry.name);
          if (entry.isDirectory()) walk(path);
          else if (entry.isFile()) files.push(path);
        }
      };
      for (const dir of [dirs.config, dirs.cache, dirs.data]) walk(dir);
      for (const file of files) {
        assert(!readFileSync(file).includes(token), `the token is in ${file}`);
      }
      const cookies = join(dirs.config, "in.zarvo.tovalune", "sign-in-web-data", "cookies.sqlite");
      assert(
        existsSync(cookies),
        "the sign-in window keeps its cookies in the configuration folder",
      );
      assert(readFileSync(cookies).includes("site_session"), "the site's cookie is kept");
      await run("secret-tool", ["clear", "service", "in.zarvo.tovalune", "account", name.name]);
    },
  },
];
