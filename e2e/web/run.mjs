// The front end as a plain web page: build/web served on loopback, driven in Debian's chromium.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { readFile, mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { existsSync } from "node:fs";
import { extname, join, normalize, resolve, sep, delimiter } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { freePort } from "../free-port.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const webRoot = resolve(here, "../../build/web");
const shots = resolve(here, "screenshots");
const serverBinary = resolve(here, "../../build/cmake/server/tovalune-server");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
};

// The same policy the shell serves, so an inline script or a stray source fails here too.
const NONCE = "e2eweb0nonce";
const CSP = [
  "default-src 'self'",
  "base-uri 'self'",
  "connect-src 'self' API_ORIGIN",
  "font-src 'self' data:",
  "form-action 'none'",
  "frame-src 'none'",
  "img-src 'self' data: blob: https:",
  "media-src 'self' blob: data:",
  "object-src 'none'",
  "script-src 'self' 'wasm-unsafe-eval' blob:",
  `style-src 'self' 'unsafe-inline' 'nonce-${NONCE}'`,
  "worker-src 'self' blob:",
].join("; ");

function serve() {
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const file = normalize(join(webRoot, path === "/" ? "index.html" : path));
    if (!file.startsWith(webRoot + sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      let body = await readFile(file);
      const type = TYPES[extname(file)] ?? "application/octet-stream";
      if (extname(file) === ".html") {
        body = Buffer.from(body.toString("utf8").replaceAll("__TOVALUNE_NONCE__", NONCE));
      }
      res.writeHead(200, {
        "content-type": type,
        "content-security-policy": CSP.replace("API_ORIGIN", apiOrigin),
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

function findChromium() {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  return "/usr/bin/chromium";
}

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`ok   ${name}`);
  } catch (err) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}: ${err instanceof Error ? err.message : String(err)}`);
  }
}

function assert(cond, message) {
  if (!cond) throw new Error(message);
}

if (!existsSync(join(webRoot, "index.html"))) {
  console.log("FAIL build/web/index.html is missing: run npm run build first");
  console.log("0 passed, 1 failed");
  process.exit(1);
}

/** The real application server on its own port and data folder, so the page's API calls are answered. */
async function startApiServer() {
  if (!existsSync(serverBinary))
    throw new Error(`${serverBinary} is missing: run make build first`);
  const port = await freePort();
  const data = await mkdtemp(join(tmpdir(), "tovalune-e2e-web-"));
  const child = spawn(serverBinary, ["--listen", `127.0.0.1:${port}`, "--data", data], {
    stdio: "ignore",
  });
  const origin = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i += 1) {
    try {
      if ((await fetch(`${origin}/v1/status`)).ok) return { origin, child, data };
    } catch {
      // not listening yet
    }
    await new Promise((ok) => setTimeout(ok, 100));
  }
  child.kill();
  throw new Error(`the application server did not answer on ${origin}`);
}

await mkdir(shots, { recursive: true });
const api = await startApiServer();
const apiOrigin = api.origin;
const server = await serve();
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});

/** A browser context whose pages reach the test's own application server. */
async function appContext(options) {
  const context = await browser.newContext(options);
  await context.addInitScript((apiUrl) => {
    window.__TOVALUNE__ = { apiUrl };
  }, apiOrigin);
  return context;
}

/** A first start asks about the voice, the country and the figure before the map can be used. */
async function passFirstRun(p) {
  const voice = p.getByRole("dialog", { name: "Your voice and AI" });
  await voice.getByRole("button", { name: "Not now" }).click({ timeout: 3000 });
  const country = p.getByRole("dialog", { name: "Where do you live?" });
  await country.getByRole("button", { name: /^Automatic:/ }).click({ timeout: 3000 });
  const figure = p.getByRole("dialog", { name: "Who are you on the map?" });
  await figure.getByRole("button", { name: "Start" }).click({ timeout: 3000 });
  await figure.waitFor({ state: "detached", timeout: 3000 });
}

try {
  const context = await appContext({ viewport: { width: 1200, height: 780 } });
  const page = await context.newPage();
  const problems = [];
  page.on("console", (msg) => {
    if (msg.type() === "error" || msg.type() === "warning")
      problems.push(`${msg.type()}: ${msg.text()}`);
  });
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  page.on("requestfailed", (req) => problems.push(`request failed: ${req.url()}`));
  page.on("response", (res) => {
    if (res.status() >= 400) problems.push(`HTTP ${res.status()}: ${res.url()}`);
  });

  await check("start page shows the splash, then reaches the map without the splash", async () => {
    await page.goto(`${base}/index.html`, { waitUntil: "domcontentloaded" });
    assert((await page.locator("#splash").count()) === 1, "no #splash on the start page");
    await page.screenshot({ path: join(shots, "splash.png") });
    await page.locator('[data-screen="map"]').waitFor({ timeout: 5000 });
    await page.locator("#splash").waitFor({ state: "detached", timeout: 3000 });
    assert(
      (await page.locator("header.hud").innerText()).includes("World 1: Neverland"),
      "HUD lacks world",
    );
    await page.screenshot({ path: join(shots, "map.png") });
    await passFirstRun(page);
  });

  await check("the page runs outside the shell without a bridge", async () => {
    assert(await page.evaluate(() => !("tovaluneShell" in window)), "a bridge object is present");
  });

  await check("theme fonts load from the package", async () => {
    const ok = await page.evaluate(async () => {
      await document.fonts.ready;
      return (
        document.fonts.check('700 16px "Pixelify Sans"') &&
        document.fonts.check('500 16px "Nunito"')
      );
    });
    assert(ok, "Pixelify Sans or Nunito did not load");
  });

  await check("a lesson shows the curtain with the level's title, then the lesson", async () => {
    await page.getByRole("button", { name: "Worlds", exact: true }).click();
    await page.locator('[data-panel="next-step"]').getByRole("button", { name: "Go" }).click();
    const curtain = page.locator(".curtain");
    await curtain.waitFor({ timeout: 3000 });
    assert((await curtain.innerText()).includes("Hello!"), "curtain lacks the level's title");
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(shots, "curtain.png") });
    await page.locator('[data-screen="lesson"]').waitFor({ timeout: 5000 });
    await curtain.waitFor({ state: "detached", timeout: 4000 });
  });

  await check("back to the map from a lesson shows its curtain", async () => {
    await page.getByRole("button", { name: "Close lesson" }).click();
    await page.locator(".curtain", { hasText: "Back to the map" }).waitFor({ timeout: 3000 });
    await page.locator('[data-screen="map"]').waitFor({ timeout: 5000 });
  });

  await check("review opens at once, without a curtain, under the HUD", async () => {
    await page.locator(".curtain").waitFor({ state: "detached", timeout: 3000 });
    await page.getByRole("button", { name: "Library", exact: true }).click();
    await page.locator('[data-screen="review"]').waitFor({ timeout: 3000 });
    assert((await page.locator(".curtain").count()) === 0, "a curtain showed for review");
    await page.screenshot({ path: join(shots, "review.png") });
  });

  await check("the panel page shows the name in the theme", async () => {
    // The panel is only shown by the shell: a stand-in bridge that answers nothing.
    const shellContext = await appContext({ viewport: { width: 320, height: 380 } });
    await shellContext.addInitScript(() => {
      window.tovaluneShell = {
        invoke: () => Promise.resolve(null),
        listen: () => () => {},
        emit: () => {},
        emitTo: () => {},
      };
    });
    const tray = await shellContext.newPage();
    await tray.goto(`${base}/tray.html`);
    const panel = tray.getByLabel("Tovalune panel");
    await panel.waitFor({ timeout: 3000 });
    assert((await panel.innerText()).includes("Tovalune"), "the panel lacks the name");
    await tray.getByRole("button", { name: /Quit Tovalune/ }).waitFor({ timeout: 3000 });
    await tray.screenshot({ path: join(shots, "tray.png") });
    await shellContext.close();
  });

  await check("with reduced motion a lesson opens at once", async () => {
    const calm = await appContext({ reducedMotion: "reduce" });
    const p = await calm.newPage();
    await p.goto(`${base}/index.html`);
    await p.locator('[data-screen="map"]').waitFor({ timeout: 5000 });
    await passFirstRun(p);
    await p.getByRole("button", { name: "Worlds", exact: true }).click();
    await p.locator('[data-panel="next-step"]').getByRole("button", { name: "Go" }).click();
    await p.locator('[data-screen="lesson"]').waitFor({ timeout: 3000 });
    assert((await p.locator(".curtain").count()) === 0, "a curtain showed with reduced motion");
    await calm.close();
  });

  await check("no errors or warnings on the console", async () => {
    assert(problems.length === 0, problems.join("; "));
  });
} finally {
  await browser.close();
  server.close();
  api.child.kill();
  await rm(api.data, { recursive: true, force: true });
}

const passed = results.filter((r) => r.ok).length;
const failed = results.length - passed;
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
