// The account platform's sign-in site in Debian's chromium: sign up, then sign in, through the
// real pages of the real server, and take the code back to the app as the desktop app does.
import { spawn, execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { freePort } from "../free-port.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const shots = resolve(here, "screenshots");
const serverBinary = resolve(here, "../../build/cmake/server/tovalune-server");
// The app's private-scheme redirect: the browser can not follow it, so the test reads it from
// the site's answer and no listener of a running app is ever reached.
const REDIRECT = "tovalune://auth";

let passed = 0;
let failed = 0;
async function check(name, fn) {
  try {
    await fn();
    passed += 1;
    console.log(`ok   ${name}`);
  } catch (err) {
    failed += 1;
    console.log(`FAIL ${name}: ${err instanceof Error ? err.message : String(err)}`);
  }
}
function assert(cond, message) {
  if (!cond) throw new Error(message);
}
function findChromium() {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (existsSync(join(dir, name))) return join(dir, name);
    }
  }
  return "/usr/bin/chromium";
}

if (!existsSync(serverBinary)) {
  console.log(`FAIL ${serverBinary} is missing: run make build first`);
  console.log("0 passed, 1 failed");
  process.exit(1);
}

const data = await mkdtemp(join(tmpdir(), "tovalune-e2e-signin-"));
const made = execFileSync(serverBinary, ["--data", data, "--new-instance"], { encoding: "utf8" });
const publishableKey = /^publishable key (\S+)$/m.exec(made)?.[1];
const instanceId = /^instance (\S+)/m.exec(made)?.[1];
const port = await freePort();
const origin = `http://127.0.0.1:${port}`;
const webRoot = resolve(here, "../../build/web");
const child = spawn(
  serverBinary,
  [
    "--listen",
    `127.0.0.1:${port}`,
    "--data",
    data,
    "--accounts",
    "on",
    "--site",
    webRoot,
    "--site-key",
    publishableKey,
  ].concat(["--speaker", "off", "--listener", "off", "--coach", "off"]),
  { stdio: "ignore" },
);
for (let i = 0; i < 100; i += 1) {
  try {
    if ((await fetch(`${origin}/v1/status`)).ok) break;
  } catch {
    // not listening yet
  }
  await new Promise((ok) => setTimeout(ok, 100));
}

const b64url = (buf) => buf.toString("base64url");
function pkce() {
  const verifier = b64url(randomBytes(32));
  return { verifier, challenge: b64url(createHash("sha256").update(verifier).digest()) };
}
const site = `${origin}/s/${instanceId}`;
function signInUrl(challenge) {
  const q = new URLSearchParams({
    redirect_uri: REDIRECT,
    code_challenge: challenge,
    code_challenge_method: "S256",
  });
  return `${site}/sign-in?${q}`;
}

async function exchange(code, verifier) {
  const res = await fetch(`${site}/api/v1/sessions/exchange`, {
    method: "POST",
    headers: { "content-type": "application/json", "x-zarvo-publishable-key": publishableKey },
    body: JSON.stringify({ code, code_verifier: verifier, redirect_uri: REDIRECT }),
  });
  assert(res.ok, `exchange answered ${res.status}`);
  return (await res.json()).data;
}

await mkdir(shots, { recursive: true });
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});

/** A fresh browser whose page records every CSP violation, console problem and page error. */
async function freshPage() {
  const context = await browser.newContext({ viewport: { width: 900, height: 760 } });
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      console.error(`CSP violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  const page = await context.newPage();
  const problems = [];
  page.on("console", (msg) => {
    if (msg.type() === "error" || msg.type() === "warning")
      problems.push(`${msg.type()}: ${msg.text()}`);
  });
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  return { context, page, problems };
}

/** Fills the form, submits it with the keyboard and gives the site's answer once it is shown. */
async function submitWithKeyboard(page, { email, password, name, button }) {
  await page.getByLabel("E-mail").fill(email);
  await page.getByLabel("Password").fill(password);
  if (name) await page.getByLabel("Name (only for a new account)").fill(name);
  await page.getByRole("button", { name: button, exact: true }).focus();
  const answer = page.waitForResponse((r) => r.request().method() === "POST");
  const shown = page.waitForEvent("domcontentloaded");
  shown.catch(() => {}); // not awaited after a redirect, and the page may close first
  await page.keyboard.press("Enter");
  const res = await answer;
  // A 303 sends the browser back to the app, whose private scheme it can not open.
  if (res.status() !== 303) await shown;
  return res;
}

/** Where the site sent the browser back to. */
function backTo(res) {
  assert(res.status() === 303, `the site answered ${res.status()}, not a redirect`);
  const url = new URL(res.headers().location);
  assert(url.href.startsWith(`${REDIRECT}?`), `went back to ${url.href}`);
  return url;
}

try {
  const email = "ana@example.org";
  const password = "violet harbor lantern";

  await check("signs up through the page and the code exchanges for tokens", async () => {
    const { context, page, problems } = await freshPage();
    const { verifier, challenge } = pkce();
    await page.goto(signInUrl(challenge));
    assert(
      (await page.getByRole("heading", { level: 1 }).innerText()) === "Sign in to Tovalune",
      "no sign-in heading",
    );
    assert(
      (await page.evaluate(() => document.activeElement?.id)) === "email",
      "the e-mail field does not take the focus",
    );
    await page.screenshot({ path: join(shots, "sign-in.png") });
    await submitWithKeyboard(page, {
      email,
      password: "short",
      name: "Ana",
      button: "Create account",
    });
    assert(
      (await page.getByRole("alert").innerText()).includes("10 to 128 characters"),
      "no clear error for a short password",
    );
    await page.screenshot({ path: join(shots, "sign-in-error.png") });
    const back = backTo(
      await submitWithKeyboard(page, { email, password, name: "Ana", button: "Create account" }),
    );
    const code = back.searchParams.get("code");
    assert(code, "the redirect carried no code");
    const tokens = await exchange(code, verifier);
    const me = await fetch(`${origin}/v1/me`, {
      headers: { authorization: `Bearer ${tokens.access_token}` },
    });
    assert(me.ok && (await me.json()).email === email, "/v1/me does not know the new account");
    // Only the expected 400 of the refused short password.
    const unexpected = problems.filter((p) => !p.includes("400"));
    assert(unexpected.length === 0, unexpected.join("; "));
    await context.close();
  });

  await check(
    "signs in again in a new browser, with the same answer for wrong and unknown",
    async () => {
      const { context, page, problems } = await freshPage();
      const { verifier, challenge } = pkce();
      await page.goto(signInUrl(challenge));
      await submitWithKeyboard(page, { email, password: "not the password", button: "Sign in" });
      const wrong = await page.getByRole("alert").innerText();
      await submitWithKeyboard(page, { email: "nobody@example.org", password, button: "Sign in" });
      const unknown = await page.getByRole("alert").innerText();
      assert(wrong === unknown, `different answers: "${wrong}" and "${unknown}"`);
      const back = backTo(await submitWithKeyboard(page, { email, password, button: "Sign in" }));
      const tokens = await exchange(back.searchParams.get("code"), verifier);
      assert(tokens.access_token.split(".").length === 3, "no JWT");
      const unexpected = problems.filter((p) => !p.includes("401"));
      assert(unexpected.length === 0, unexpected.join("; "));
      await context.close();
    },
  );

  await check("the pages break no rule of their security policy", async () => {
    const { context, page, problems } = await freshPage();
    await page.goto(signInUrl(pkce().challenge));
    const csp = (await page.request.get(page.url())).headers()["content-security-policy"];
    assert(csp.includes("default-src 'none'") && !csp.includes("unsafe"), `policy: ${csp}`);
    // The stylesheet applied: the page is not unstyled.
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert(bg === "rgb(27, 31, 59)", `the stylesheet did not load (${bg})`);
    assert(problems.length === 0, problems.join("; "));
    await context.close();
  });

  await check("the web page app signs in by cookie through /auth/start", async () => {
    const { context, page, problems } = await freshPage();
    await page.goto(`${origin}/auth/start`);
    await page.getByRole("heading", { name: "Sign in to Tovalune" }).waitFor();
    await submitWithKeyboard(page, { email, password, button: "Sign in" });
    await page.waitForURL(`${origin}/`);
    const me = await page.evaluate(async () => {
      const res = await fetch("/auth/me", { cache: "no-store" });
      return { status: res.status, body: await res.json() };
    });
    assert(me.status === 200 && me.body.user.email === email, `/auth/me: ${JSON.stringify(me)}`);
    const cookies = await context.cookies();
    const session = cookies.find((c) => c.name === "tv_session");
    assert(
      session?.httpOnly && session.sameSite === "Lax",
      "the session cookie is not HttpOnly, Lax",
    );
    assert(
      await page.evaluate(() => !document.cookie.includes("tv_session")),
      "the page's script can read the session cookie",
    );
    const out = await page.evaluate(
      async () => (await fetch("/auth/signout", { method: "POST" })).status,
    );
    assert(out === 204, `sign out answered ${out}`);
    const after = await page.evaluate(async () => (await fetch("/auth/me")).status);
    assert(after === 401, `/auth/me after sign out answered ${after}`);
    // The sign-in pages themselves raised nothing; the app's own page is not judged here.
    assert(
      problems.filter((p) => p.includes("/s/") || p.includes("CSP")).length === 0,
      problems.join("; "),
    );
    await context.close();
  });
} finally {
  await browser.close();
  child.kill();
  await rm(data, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
