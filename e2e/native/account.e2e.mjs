// End to end: the learner's account from the app, against the real account platform and sync
// service of the local server (`--accounts on`, an instance registered for this run): signing up
// in the sign-in window, the session kept in the keyring only and restored at the next start,
// signing out (revoked at the platform), a lesson's stars reaching a second instance through
// sync, and deleting the account.
// Run under a display: bash scripts/with-display.sh node e2e/native/run.mjs account
import assert from "node:assert/strict";
import { existsSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import Database from "better-sqlite3";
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
  submitSiteForm,
  textOf,
} from "./account-steps.mjs";
import {
  binary,
  freshEnv,
  launch,
  run,
  screenIs,
  screenshot,
  screenshotScreen,
  sleep,
  waitFor,
} from "./harness.mjs";
import { clickText, openLevelFromMap, playToResult } from "./lesson-play.mjs";
import { sheetWindow, startLocalPlatform, typeIntoSheet } from "./sign-in-window.mjs";

const kEmail = "account.e2e@example.test";
const kPassword = "a long and quiet river";
const kName = "Account Learner";
const kLevel = { id: "w0-hello", title: "Hello!" };

// The site's form typed in, then sent with Return; the window closes with the redirect.
async function fillSheet(steps, shot) {
  await typeIntoSheet(steps);
  if (shot) await screenshotScreen(shot);
  await run("xdotool", ["key", "Return"]);
  await waitFor("the sign-in window to close", async () => !(await sheetWindow()), 20000);
}

// The site's form: a new account (e-mail, password, name, then "Create account"), or a sign-in
// with one the platform knows (e-mail, password, then "Sign in").
const signUpKeys = [
  ["type", kEmail],
  ["key", "Tab"],
  ["type", kPassword],
  ["key", "Tab"],
  ["type", kName],
  ["key", "Tab"],
  ["key", "Tab"],
];
const signInKeys = [
  ["type", kEmail],
  ["key", "Tab"],
  ["type", kPassword],
  ["key", "Tab"],
  ["key", "Tab"],
];
// "You are signed in as …" on a site that remembers the learner: the first button is Continue.
const continueKeys = [["key", "Tab"]];

/** The level's button on the map's list: its state and its stars as shown. */
async function levelOnMap(browser, id) {
  await browser.execute(() => {
    if (!document.querySelector(".level-list")) {
      [...document.querySelectorAll("button")]
        .find((b) => b.textContent.trim() === "Worlds")
        ?.click();
    }
  });
  return waitFor(
    `the level ${id} on the list`,
    () =>
      browser.execute((level) => {
        const b = document.querySelector(`.level-list__level[data-level="${level}"]`);
        if (!b) return null;
        b.scrollIntoView({ block: "center" });
        return {
          state: b.dataset.state,
          stars: b.querySelector(".level-list__stars")?.textContent ?? "",
          text: b.querySelector(".level-list__state")?.textContent ?? "",
        };
      }, id),
    10000,
  );
}

/** The progress documents of every store file in a configuration folder (the app closed). */
function progressIn(dirs) {
  const folder = join(dirs.config, "in.zarvo.tovalune");
  const docs = [];
  for (const file of existsSync(folder) ? readdirSync(folder) : []) {
    if (!/^ndb-.+\.db$/.test(file)) continue;
    const db = new Database(join(folder, file), { readonly: true });
    try {
      const rows = db.prepare("SELECT id, doc FROM ndb_docs WHERE c = 'progress'").all();
      for (const row of rows) docs.push({ file, id: row.id, ...JSON.parse(row.doc) });
    } finally {
      db.close();
    }
  }
  return docs;
}

// Whether the platform signs this e-mail and password in through its site's form.
const platformSignsIn = async (ctx) =>
  cameBackWithCode(
    await submitSiteForm(ctx.site, "tovalune://auth", {
      email: kEmail,
      password: kPassword,
      action: "sign_in",
    }),
  );

/** Records the page's sync requests and their answers (the page keeps it until it reloads). */
const watchSync = (browser) =>
  browser.execute(() => {
    window.__syncs = [];
    const fetch0 = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const answer = await fetch0(input, init);
      if (String(input instanceof Request ? input.url : input).includes("/v1/sync")) {
        window.__syncs.push(answer.status);
      }
      return answer;
    };
  });

async function startApp(ctx, home) {
  const app = await launch(home.env, ctx.options);
  await waitFor(
    "the bridge",
    () => app.browser.execute(() => typeof window.tovaluneShell?.invoke === "function"),
    15000,
  );
  ctx.app = app;
  return app.browser;
}

async function closeApp(ctx) {
  await ctx.app?.close();
  ctx.app = null;
}

async function signInFromScreen(browser, keys, shot) {
  assert.equal(await settled(browser), "signin");
  assert.ok(await press(browser, "Sign in", ".signin"), "the sign-in screen has its button");
  await fillSheet(keys, shot);
  await passSheetsOrSay(browser);
}

export async function setup() {
  const { data, key, instance, server, appArgs } =
    await startLocalPlatform("tovalune-e2e-account-");
  const options = { binary, args: appArgs };
  await clearKeyring();
  return {
    data,
    key,
    server,
    options,
    site: `${server.url}/s/${instance}`,
    a: freshEnv(),
    b: freshEnv(),
    app: null,
  };
}

export async function teardown(ctx) {
  await closeApp(ctx);
  await ctx.server.stop();
  await clearKeyring();
  for (const home of [ctx.a, ctx.b]) {
    rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  rmSync(ctx.data, { recursive: true, force: true });
}

export const tests = [
  {
    name: "an account made in the sign-in window signs the app in; its refresh token is in the keyring only",
    async run(ctx) {
      const browser = await startApp(ctx, ctx.a);
      assert.equal(await settled(browser), "signin");
      await sleep(500); // the map behind the card fades in
      await screenshot(browser, "account-sign-in");
      await signInFromScreen(browser, signUpKeys, "account-sign-up-window");
      await openAccountSection(browser);
      assert.equal(await textOf(browser, ".account__email"), kEmail);
      assert.equal(await textOf(browser, ".account__name"), kName);
      const overflow = await browser.execute(() => {
        const column = document.querySelector(".account").getBoundingClientRect();
        const email = document.querySelector(".account__email");
        const range = document.createRange();
        range.selectNodeContents(email);
        return range.getBoundingClientRect().right - column.right;
      });
      assert.ok(overflow <= 0, `the e-mail stays inside its column (${overflow} px out)`);
      await screenshot(browser, "account-section");

      const token = await keyringToken();
      assert.ok(token && token.length >= 16, `a refresh token in the keyring: ${token}`);
      assert.deepEqual(await filesHolding(folders(ctx.a), token), [], "no file holds the token");
      ctx.token = token;
    },
  },
  {
    name: "a restart restores the session without the sign-in screen",
    async run(ctx) {
      await closeApp(ctx);
      const browser = await startApp(ctx, ctx.a);
      assert.equal(await settled(browser), "map");
      await openAccountSection(browser);
      assert.equal(await textOf(browser, ".account__email"), kEmail);
      // Whatever the restore rotated, the keyring holds the current token and no file does.
      const token = await keyringToken();
      assert.ok(token, "the keyring still holds a refresh token");
      assert.deepEqual(await filesHolding(folders(ctx.a), token), []);
      ctx.token = token;
    },
  },
  {
    name: "signing out shows the sign-in screen, ends the session at the platform and empties the keyring",
    async run(ctx) {
      const { browser } = ctx.app;
      await openAccountSection(browser);
      const token = await keyringToken();
      assert.ok(token, "signed in before signing out");
      assert.ok(await press(browser, "Sign out", ".account"), "the section's Sign out");
      await waitFor("the sign-out sheet", () => press(browser, "Sign out", '[role="dialog"]'));
      await waitFor("the sign-in screen", screenIs(browser, "signin"), 15000);
      await waitFor("the keyring to forget the token", async () => (await keyringToken()) === null);

      const answer = await fetch(`${ctx.site}/api/v1/sessions/refresh`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Zarvo-Publishable-Key": ctx.key },
        body: JSON.stringify({ refresh_token: token }),
      });
      const body = await answer.json().catch(() => null);
      assert.equal(answer.status, 401, `the old refresh token: ${JSON.stringify(body)}`);
      assert.equal(body?.error, "invalid_grant", JSON.stringify(body));
      // The account itself is still there: the platform signs it in.
      assert.ok(await platformSignsIn(ctx), "the account signs in at the platform");
    },
  },
  {
    name: "a lesson finished in one instance shows its stars in a second one after its first sync",
    async run(ctx) {
      // Instance A signs in again: the window's site still knows the learner.
      const a = ctx.app.browser;
      await signInFromScreen(a, continueKeys, "account-continue-window");
      await openLevelFromMap(a, kLevel.title);
      await playToResult(a);
      await watchSync(a);
      assert.ok(await clickText(a, "Back to the map"), "the result screen leads to the map");
      await waitFor("the map", screenIs(a, "map"), 10000);
      const shown = await levelOnMap(a, kLevel.id);
      assert.notEqual(shown.state, "current", `the level is done in A: ${JSON.stringify(shown)}`);
      // The change of screen asks for a sync a few seconds later.
      await waitFor(
        "a sync after the lesson",
        () => a.execute(() => window.__syncs.some((s) => s >= 200 && s < 300)),
        20000,
      );
      await closeApp(ctx);
      const inA = progressIn(ctx.a.dirs).find((d) => d.id === kLevel.id);
      assert.ok(inA, "A keeps the level's progress");

      // Instance B: its own folders and its own sign-in (the keyring is the machine's, so it is
      // cleared to make B sign in through its window as a second device would).
      await clearKeyring();
      const b = await startApp(ctx, ctx.b);
      await signInFromScreen(b, signInKeys, "account-sign-in-window");
      await openAccountSection(b);
      assert.equal(await textOf(b, ".account__email"), kEmail);
      await b.execute(() => window.tovaluneShell.emit("navigate", "map"));
      await waitFor("the map", screenIs(b, "map"), 10000);
      const inB = await waitFor(
        "the level's stars from the sync",
        async () => {
          const level = await levelOnMap(b, kLevel.id);
          return level.state === shown.state && level.text === shown.text ? level : null;
        },
        20000,
      );
      assert.equal(inB.stars, shown.stars);
      await screenshot(b, "account-second-instance");
    },
  },
  {
    name: "deleting the account removes it at the platform and empties the local data",
    async run(ctx) {
      const { browser } = ctx.app;
      const before = progressIn(ctx.b.dirs).map((d) => d.id);
      assert.ok(before.includes(kLevel.id), `B holds the synced progress: ${before}`);
      await openAccountSection(browser);
      assert.ok(await press(browser, "Delete my account", ".account"));
      await waitFor("the delete sheet", async () =>
        browser.execute(() => document.querySelector('[role="dialog"] input') !== null),
      );
      assert.ok(!(await press(browser, "Delete forever", '[role="dialog"]')), "locked until typed");
      await browser.execute((word) => {
        const input = document.querySelector('[role="dialog"] input');
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        set.call(input, word);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }, "DELETE");
      await screenshot(browser, "account-delete");
      assert.ok(await press(browser, "Delete forever", '[role="dialog"]'));
      // The page reloads onto the sign-in screen.
      await waitFor("the sign-in screen", screenIs(browser, "signin"), 20000);
      assert.equal(await keyringToken(), null, "the keyring holds no token");
      assert.equal(await platformSignsIn(ctx), false, "the platform no longer signs it in");
      await closeApp(ctx);
      assert.deepEqual(progressIn(ctx.b.dirs), [], "no progress is left in B");
    },
  },
];
