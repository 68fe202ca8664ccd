// End to end: the world map in the real shell, by keyboard. From the start of Neverland the player
// walks with the arrow keys to a pad; its card shows the pad's title; Enter opens the lesson; back
// on the map the player stands at that pad. A click on a character opens its card.
// Run under a display: bash scripts/with-display.sh node e2e/native/run.mjs map
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { freshEnv, launch, screenIs, screenshot, skipWelcome, waitFor } from "./harness.mjs";

const text = (browser, selector) =>
  browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
const near = (browser) =>
  browser.execute(() => document.querySelector(".map-screen__canvas")?.dataset.near ?? null);

async function inFreshApp(body) {
  const home = freshEnv();
  const app = await launch(home.env);
  try {
    await body(app.browser);
  } finally {
    await app.close();
    rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/** Holds a key for about `ms` milliseconds through WebDriver's key actions. */
async function hold(browser, key, ms) {
  await browser.action("key").down(key).pause(ms).up(key).perform();
}

export const tests = [
  {
    name: "walking to a pad with the arrow keys shows its card, Enter opens it, and the player comes back there",
    run: () =>
      inFreshApp(async (browser) => {
        await waitFor("the map", screenIs(browser, "map"), 15000);
        await skipWelcome(browser);
        await waitFor("the map to draw", async () => (await near(browser)) !== null, 15000);
        // The start of Neverland is beside "Hello!"; the next pad east is "Numbers".
        await waitFor(
          "Hello! within reach",
          async () => (await near(browser)) === "w0-hello",
          10000,
        );
        // Short presses, each checked: a slow machine draws few frames a second.
        for (let i = 0; i < 60 && (await near(browser)) !== "w0-numbers"; i++) {
          await hold(browser, "\uE014", 120);
        }
        assert.equal(await near(browser), "w0-numbers", "the player reached the Numbers pad");
        await waitFor(
          "the pad's card",
          async () =>
            (await text(browser, '[data-card="w0-numbers"] .map-card__title')) === "Numbers",
          5000,
        );
        await screenshot(browser, "map-near-card");
        await browser.execute(() => document.activeElement?.blur());
        await browser.keys(["Enter"]);
        await waitFor(
          "the curtain with the level's title",
          async () => ((await text(browser, ".curtain")) ?? "").includes("Numbers"),
          5000,
        );
        await waitFor("the lesson", screenIs(browser, "lesson"), 10000);
        await waitFor(
          "the curtain to lift",
          async () => (await text(browser, ".curtain")) === null,
          6000,
        );
        await browser.execute(() => document.querySelector('[aria-label="Close lesson"]')?.click());
        await waitFor("the map again", screenIs(browser, "map"), 10000);
        await waitFor(
          "the player at the pad",
          async () => (await near(browser)) === "w0-numbers",
          10000,
        );
      }),
  },
  {
    name: "a click on a character opens its card",
    run: () =>
      inFreshApp(async (browser) => {
        await waitFor("the map", screenIs(browser, "map"), 15000);
        await skipWelcome(browser);
        await waitFor("the map to draw", async () => (await near(browser)) !== null, 15000);
        await waitFor(
          "the view to rest",
          () =>
            browser.execute(() =>
              Boolean(document.querySelector(".map-screen__canvas")?.dataset.camera),
            ),
          15000,
        );
        // Dotty stands at tile (17, 20) of Neverland, whose atlas offset is (2, 98).
        const clicked = await browser.execute(() => {
          const canvas = document.querySelector(".map-screen__canvas");
          const [cx, cy, zoom] = canvas.dataset.camera.split(",").map(Number);
          const rect = canvas.getBoundingClientRect();
          const ratio = window.devicePixelRatio || 1;
          const mapX = (2 + 17) * 16 + 8;
          const mapY = (98 + 20) * 16 + 8;
          const x = rect.left + ((mapX - cx) * zoom) / ratio;
          const y = rect.top + ((mapY - cy) * zoom) / ratio;
          for (const type of ["pointerdown", "pointerup"]) {
            canvas.dispatchEvent(
              new PointerEvent(type, { clientX: x, clientY: y, bubbles: true, pointerId: 1 }),
            );
          }
          return true;
        });
        assert.ok(clicked);
        await waitFor(
          "Dotty's card",
          async () => (await text(browser, '[data-card="npc-dotty"] .map-card__title')) !== null,
          5000,
        );
        await screenshot(browser, "map-character-card");
      }),
  },
];
