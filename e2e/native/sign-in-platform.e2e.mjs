// The sign-in window against the real account platform of the local server (`--accounts on`):
// an account made in the window (typed with xdotool, as a learner would), its code exchanged at
// the platform, and the site's sign-in remembered by the window's own web data across a restart.
import { createHash, randomBytes } from "node:crypto";
import { rmSync } from "node:fs";
import { binary, freshEnv, launch, run, screenshotScreen, waitFor } from "./harness.mjs";
import { sheetWindow, startLocalPlatform, typeIntoSheet } from "./sign-in-window.mjs";

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

const kRedirect = "tovalune://auth";

const base64url = (bytes) => Buffer.from(bytes).toString("base64url");

function pkce() {
  const verifier = base64url(randomBytes(32));
  return { verifier, challenge: base64url(createHash("sha256").update(verifier).digest()) };
}

async function startSignIn(browser, url) {
  await browser.execute((address) => {
    window.__signIn = undefined;
    window.tovaluneShell.invoke("auth_native", { url: address, scheme: "tovalune" }).then(
      (value) => (window.__signIn = { ok: true, value }),
      (err) => (window.__signIn = { ok: false, message: String(err?.message ?? err) }),
    );
  }, url);
}

export async function setup() {
  const { data, key, instance, server, appArgs } =
    await startLocalPlatform("tovalune-e2e-platform-");
  const { dirs, env } = freshEnv();
  const options = { binary, args: appArgs };
  const ctx = { data, key, instance, server, dirs, env, options };
  ctx.app = await launchApp(ctx);
  return ctx;
}

async function launchApp(ctx) {
  const app = await launch(ctx.env, ctx.options);
  await waitFor(
    "the bridge",
    () => app.browser.execute(() => typeof window.tovaluneShell?.invoke === "function"),
    15000,
  );
  return app;
}

export async function teardown(ctx) {
  await ctx.app.close();
  await ctx.server.stop();
  rmSync(ctx.data, { recursive: true, force: true });
}

// The code of a callback address, exchanged at the platform for a session.
async function exchange(ctx, address, verifier) {
  const code = new URL(address).searchParams.get("code");
  assert(code, `no code in ${address}`);
  const answer = await fetch(`${ctx.server.url}/s/${ctx.instance}/api/v1/sessions/exchange`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Zarvo-Publishable-Key": ctx.key },
    body: JSON.stringify({ code, code_verifier: verifier, redirect_uri: kRedirect }),
  });
  const body = await answer.json();
  assert(answer.status === 200, `exchange: ${answer.status} ${JSON.stringify(body)}`);
  return body;
}

const signInUrl = (ctx, challenge) =>
  `${ctx.server.url}/s/${ctx.instance}/sign-in?redirect_uri=${encodeURIComponent(kRedirect)}` +
  `&code_challenge=${challenge}&code_challenge_method=S256`;

export const tests = [
  {
    name: "an account made in the sign-in window comes back as a code the platform exchanges",
    async run(ctx) {
      const { verifier, challenge } = pkce();
      await startSignIn(ctx.app.browser, signInUrl(ctx, challenge));
      await typeIntoSheet([
        ["type", "learner.e2e@example.test"],
        ["key", "Tab"],
        ["type", "a long and quiet river"],
        ["key", "Tab"],
        ["type", "E2E Learner"],
        ["key", "Tab"],
        ["key", "Tab"],
      ]);
      await screenshotScreen("sign-in-platform");
      await run("xdotool", ["key", "Return"]);
      const r = await waitFor(
        "the sign-in's answer",
        () => ctx.app.browser.execute(() => window.__signIn),
        20000,
      );
      assert(r.ok && r.value.startsWith(`${kRedirect}?code=`), `answer: ${JSON.stringify(r)}`);
      const session = await exchange(ctx, r.value, verifier);
      assert(JSON.stringify(session).includes("learner.e2e@example.test"), JSON.stringify(session));
      await waitFor("the sign-in window to close", async () => !(await sheetWindow()));
    },
  },
  {
    name: "after a restart the window's site remembers the learner: Continue gives a new code",
    async run(ctx) {
      await ctx.app.close();
      ctx.app = await launchApp(ctx);
      const { verifier, challenge } = pkce();
      await startSignIn(ctx.app.browser, signInUrl(ctx, challenge));
      // "You are signed in as …": the first button is Continue.
      await typeIntoSheet([
        ["key", "Tab"],
        ["key", "Return"],
      ]);
      const r = await waitFor(
        "the sign-in's answer",
        () => ctx.app.browser.execute(() => window.__signIn),
        20000,
      );
      assert(r.ok && r.value.startsWith(`${kRedirect}?code=`), `answer: ${JSON.stringify(r)}`);
      await exchange(ctx, r.value, verifier);
    },
  },
];
