// What the account suites do and check in the app and at the local platform: the keyring's
// refresh token, files that must not hold it, the screens a sign-in passes and the site's form.
import { run, screenIs, sleep, waitFor } from "./harness.mjs";

export const kKeyring = ["service", "in.zarvo.tovalune", "account", "zarvo_refresh_token"];

/** The refresh token in the session's keyring, or null. */
export async function keyringToken() {
  try {
    const { stdout } = await run("secret-tool", ["lookup", ...kKeyring]);
    return stdout.trim() || null;
  } catch {
    return null; // secret-tool exits 1 when there is no such item
  }
}

export const clearKeyring = () => run("secret-tool", ["clear", ...kKeyring]).catch(() => {});

/** The files under `dirs` that hold `needle` (grep exits 1 when none does). */
export async function filesHolding(dirs, needle) {
  try {
    const { stdout } = await run("grep", ["-rlF", "--", needle, ...dirs]);
    return stdout.split("\n").filter(Boolean);
  } catch (err) {
    if (err.code === 1) return [];
    throw err;
  }
}

/** The folders of a run's profile that the app writes. */
export const folders = (home) => [home.dirs.config, home.dirs.cache, home.dirs.data];

/** Clicks the enabled button labelled `label` inside `scope`; whether there was one. */
export const press = (browser, label, scope = "body") =>
  browser.execute(
    (text, within) => {
      const root = document.querySelector(within);
      const button = [...(root?.querySelectorAll("button") ?? [])].find(
        (b) => b.textContent.trim() === text && !b.disabled,
      );
      button?.click();
      return button !== undefined;
    },
    label,
    scope,
  );

export const textOf = (browser, selector) =>
  browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);

/** Which of the two screens a start settles on: the sign-in screen or the map. */
export const settled = (browser) =>
  waitFor(
    "the sign-in screen or the map",
    () =>
      browser.execute(
        () => document.querySelector('[data-screen="signin"], [data-screen="map"]')?.dataset.screen,
      ),
    30000,
  );

/** Passes whichever first-run sheets a profile still shows, up to the bare map. */
export async function passSheets(browser) {
  await waitFor(
    "a screen past the sign-in",
    () =>
      browser.execute(() => {
        const screen = document.querySelector("[data-screen]")?.dataset.screen;
        return screen !== undefined && screen !== "signin";
      }),
    30000,
  );
  // A new account reloads the page once its token is kept, which shows the sheets again, so
  // any of them is answered until none has shown for a while.
  const answerSheet = () =>
    browser.execute(() => {
      const buttons = [...document.querySelectorAll('[role="dialog"] button')];
      const b = ["Not now", "Automatic", "Start"]
        .map((wanted) => buttons.find((x) => x.textContent.trim().startsWith(wanted)))
        .find(Boolean);
      b?.click();
      return document.querySelector('[role="dialog"]') !== null;
    });
  let quietSince = Date.now();
  await waitFor(
    "the first-run sheets to be done",
    async () => {
      if (await answerSheet()) quietSince = Date.now();
      await sleep(200);
      return Date.now() - quietSince > 2500;
    },
    30000,
  );
  // A sign-in goes back to the screen of the last session; these tests start from the map.
  await browser.execute(() => window.tovaluneShell.emit("navigate", "map"));
  await waitFor("the map", screenIs(browser, "map"), 10000);
}

/** Like passSheets, and says what the page shows when it never got past the sign-in. */
export async function passSheetsOrSay(browser) {
  try {
    await passSheets(browser);
  } catch (err) {
    const seen = await browser.execute(() => ({
      screen: document.querySelector("[data-screen]")?.dataset.screen,
      error: document.querySelector(".signin__error")?.textContent,
      dialog: document.querySelector('[role="dialog"]')?.textContent,
    }));
    throw new Error(`${err.message}; the page shows ${JSON.stringify(seen)}`, { cause: err });
  }
}

export async function openAccountSection(browser) {
  await browser.execute(() => window.tovaluneShell.emit("navigate", "settings"));
  await waitFor("the house", screenIs(browser, "settings"), 10000);
  await waitFor(
    "the account section",
    async () => (await textOf(browser, ".account__email")) !== null,
    10000,
  );
}

/** Signs out from the account section and waits for the sign-in screen and an empty keyring. */
export async function signOut(browser) {
  await openAccountSection(browser);
  if (!(await press(browser, "Sign out", ".account"))) throw new Error("no Sign out button");
  await waitFor("the sign-out sheet", () => press(browser, "Sign out", '[role="dialog"]'));
  await waitFor("the sign-in screen", screenIs(browser, "signin"), 15000);
  await waitFor("the keyring to forget the token", async () => (await keyringToken()) === null);
}

/**
 * The site's own form sent over HTTP, as a browser would: `action` "sign_in" or "sign_up" with
 * this e-mail, password and name, for the registered `redirectUri`. Gives the answer (a 303 to
 * the redirect URI with a code when it worked).
 */
export async function submitSiteForm(site, redirectUri, { email, password, name = "", action }) {
  const url =
    `${site}/sign-in?redirect_uri=${encodeURIComponent(redirectUri)}` +
    "&code_challenge=e2e-check-e2e-check-e2e-check-e2e-check-e2e&code_challenge_method=S256";
  const page = await fetch(url);
  const cookie = (page.headers.get("set-cookie") ?? "").split(";")[0];
  const html = await page.text();
  const hidden = Object.fromEntries(
    [...html.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)"/g)].map((m) => [
      m[1],
      m[2].replace(/&amp;/g, "&"),
    ]),
  );
  const formAction = /<form method="post" action="([^"]+)"/.exec(html)?.[1];
  if (!formAction) throw new Error(`the sign-in page has no form: ${html.slice(0, 300)}`);
  return fetch(new URL(formAction, url), {
    method: "POST",
    redirect: "manual",
    headers: { "Content-Type": "application/x-www-form-urlencoded", Cookie: cookie },
    body: new URLSearchParams({ ...hidden, email, password, name, action }),
  });
}

/** Whether an answer of submitSiteForm went back to the app with a code. */
export const cameBackWithCode = (answer) =>
  answer.status === 303 && (answer.headers.get("location") ?? "").includes("code=");
