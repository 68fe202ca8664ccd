// End to end: a fresh profile's first-run sheets, "My house", and a forced crash of the real app
// shown once at the next start.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { freshEnv, invoke, launch, screenIs, screenshot, sleep, waitFor } from "./harness.mjs";

const configOf = (dirs) => join(dirs.config, "in.zarvo.tovalune");

// Web processes outlive a killed app for a moment and still write into the folders.
function removeFolders(dirs) {
  try {
    rmSync(dirs.base, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  } catch (err) {
    console.warn(`e2e/native: ${dirs.base} was left behind: ${err.message}`);
  }
}
const CRASH_LEAD = "The app closed by itself the last time. Please send us this line: ";

/** The open dialog's title, or null. */
const dialogTitle = (browser) =>
  browser.execute(() => {
    const dialog = document.querySelector('[role="dialog"]');
    if (!dialog) return null;
    const id = dialog.getAttribute("aria-labelledby");
    return (id && document.getElementById(id)?.textContent) || dialog.getAttribute("aria-label");
  });

/** Presses the button with this text inside the dialog (or the page); true when found. */
const press = (browser, label, inDialog = true) =>
  browser.execute(
    (text, scoped) => {
      const root = scoped ? document.querySelector('[role="dialog"]') : document;
      const button = [...(root?.querySelectorAll("button") ?? [])].find(
        (b) => b.textContent.trim() === text,
      );
      button?.click();
      return button !== undefined;
    },
    label,
    inDialog,
  );

/** Types into the country search of the open dialog. */
const findCountry = (browser, query) =>
  browser.execute((q) => {
    const input = document.querySelector('[role="dialog"] input[type="search"]');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, q);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }, query);

const textOf = (browser, selector) =>
  browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);

async function passWelcome(browser) {
  await waitFor(
    "the voice sheet",
    async () => (await dialogTitle(browser)) === "Your voice and AI",
    20000,
  );
  await screenshot(browser, "welcome-voice");
  assert.ok(await press(browser, "Not now"));
  await waitFor(
    "the country sheet",
    async () => (await dialogTitle(browser)) === "Where do you live?",
  );
  await screenshot(browser, "welcome-country");
  await findCountry(browser, "brazil");
  await waitFor("Brazil in the list", () => press(browser, "Brazil"));
  await waitFor(
    "the figure sheet",
    async () => (await dialogTitle(browser)) === "Who are you on the map?",
  );
  assert.ok(await press(browser, "Woman"));
  await screenshot(browser, "welcome-character");
  assert.ok(await press(browser, "Start"));
  await waitFor("no sheet", async () => (await dialogTitle(browser)) === null);
}

export const tests = [
  {
    name: "a fresh profile shows the three first-run sheets in order, then the map; the house follows the country",
    async run() {
      const { dirs, env } = freshEnv();
      let app;
      try {
        app = await launch(env);
        const { browser } = app;
        await passWelcome(browser);
        assert.ok(await screenIs(browser, "map")(), "the map is on view");

        await browser.execute(() => window.tovaluneShell.emit("navigate", "settings"));
        await waitFor("the house", screenIs(browser, "settings"));
        await waitFor(
          "the level card",
          async () => (await textOf(browser, ".level-card__way")) !== null,
        );
        assert.equal(await textOf(browser, ".level-card__way"), "0% of the way to A1");
        // The country picked in the first run (the profile's live view shows defaults until it loads).
        await waitFor(
          "the picked country",
          async () => (await textOf(browser, '[data-testid="country-button"]')) === "Brazil",
        );
        const before = await textOf(browser, '[data-testid="season"]');
        await screenshot(browser, "house");

        assert.ok(await press(browser, "Brazil", false));
        await waitFor(
          "the country sheet",
          async () => (await dialogTitle(browser)) === "My country",
        );
        await findCountry(browser, "germany");
        await waitFor("Germany in the list", () => press(browser, "Germany"));
        await waitFor(
          "the country to change",
          async () => (await textOf(browser, '[data-testid="country-button"]')) === "Germany",
        );
        const after = await textOf(browser, '[data-testid="season"]');
        assert.notEqual(after, before, "the season line follows the country");
        await sleep(300); // the next painted frame
        await screenshot(browser, "house-germany");

        // A later start goes straight to the map: the first run is done.
        await app.close();
        app = await launch(env);
        await waitFor("the map", screenIs(app.browser, "map"), 20000);
        await sleep(1000);
        assert.equal(await dialogTitle(app.browser), null, "no first-run sheet the second time");
      } finally {
        await app?.close();
        removeFolders(dirs);
      }
    },
  },
  {
    name: "a forced crash leaves the record, shown on the map once at the next start",
    async run() {
      const { dirs, env } = freshEnv();
      const record = join(configOf(dirs), "last-failure.txt");
      let app;
      try {
        app = await launch(env);
        await passWelcome(app.browser);
        const reply = await invoke(app.browser, "crash_test", { kind: "exception" });
        assert.deepEqual(reply, { ok: true, value: null });
        await waitFor("the record", () => existsSync(record), 10000);
        const text = readFileSync(record, "utf8");
        assert.match(text, /^forced failure for a driven test \(crash_gtk\.cpp:\d+, main\)$/);
        await app.close();

        app = await launch(env);
        await waitFor("the map", screenIs(app.browser, "map"), 20000);
        await waitFor(
          "the crash line",
          async () => (await textOf(app.browser, '[data-testid="crash-line"] p')) !== null,
        );
        assert.equal(await textOf(app.browser, '[data-testid="crash-line"] p'), CRASH_LEAD + text);
        assert.equal(await textOf(app.browser, '[data-testid="crash-line"] code'), text);
        assert.ok(!existsSync(record), "reading the record deletes it");
        await waitFor("the splash to go", () =>
          app.browser.execute(() => document.getElementById("splash") === null),
        );
        await sleep(500); // the next painted frame
        await screenshot(app.browser, "crash-line");
        await app.close();

        app = await launch(env);
        await waitFor("the map", screenIs(app.browser, "map"), 20000);
        await sleep(1000);
        assert.equal(await textOf(app.browser, '[data-testid="crash-line"]'), null, "shown once");
      } finally {
        await app?.close();
        removeFolders(dirs);
      }
    },
  },
  {
    name: "a fatal signal in the shell is recorded by its name",
    async run() {
      const { dirs, env } = freshEnv();
      const record = join(configOf(dirs), "last-failure.txt");
      let app;
      try {
        app = await launch(env);
        await waitFor("the page", () => app.browser.execute(() => !!window.tovaluneShell), 20000);
        const reply = await invoke(app.browser, "crash_test", { kind: "signal" });
        assert.deepEqual(reply, { ok: true, value: null });
        await waitFor("the record", () => existsSync(record), 10000);
        assert.match(readFileSync(record, "utf8"), /^SIGSEGV \(crash\.cpp:\d+, main\)$/);
      } finally {
        await app?.close();
        removeFolders(dirs);
      }
    },
  },
];
