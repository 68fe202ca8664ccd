// End to end: the world map in the real shell, by keyboard. From the start of Neverland the player
// walks with the arrow keys to a pad; its card shows the pad's title; Enter opens the lesson; back
// on the map the player stands at that pad. A click on a character opens its card. On a touch
// screen the touch controls show and the stick walks; a complete stage shows its card once; after
// the last stage its button walks the player to the great bridge.
// Run under a display: bash scripts/with-display.sh node e2e/native/run.mjs map
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { createServer } from "vite";
import { freshEnv, launch, root, screenIs, screenshot, skipWelcome, waitFor } from "./harness.mjs";
import { bundleDb, injectDb } from "./ndb-shell.mjs";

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

/** Neverland's stages, and the bridge's end on the atlas, from the course and the map themselves. */
async function courseAndBridge() {
  const vite = await createServer({
    configFile: false,
    root,
    logLevel: "silent",
    appType: "custom",
    server: { middlewareMode: true },
  });
  try {
    const course = await vite.ssrLoadModule("/web/course/index.ts");
    const map = await vite.ssrLoadModule("/web/ui/map/index.ts");
    const [first, second] = course.STAGES;
    return {
      stage: { id: first.id, title: first.title, levels: [...first.levels], next: second.title },
      stages: course.STAGES.map((s) => ({ id: s.id, title: s.title, levels: [...s.levels] })),
      bridgeEnd: map.greatBridgeEnd(map.buildAtlas()),
    };
  } finally {
    await vite.close();
  }
}

/** A pointer event on an element, at an offset from its centre. */
function pointerOn(browser, selector, type, dx, dy, pointerId) {
  return browser.execute(
    (sel, kind, x, y, id) => {
      const el = document.querySelector(sel);
      if (!el) return false;
      const r = el.getBoundingClientRect();
      el.dispatchEvent(
        new PointerEvent(kind, {
          clientX: r.left + r.width / 2 + x,
          clientY: r.top + r.height / 2 + y,
          bubbles: true,
          pointerId: id,
          pointerType: "touch",
        }),
      );
      return true;
    },
    selector,
    type,
    dx,
    dy,
    pointerId,
  );
}

/** Past the first-run sheets, with the view drawn and resting. */
async function mapAtRest(browser) {
  await waitFor("the map", screenIs(browser, "map"), 15000);
  await skipWelcome(browser);
  await waitFor(
    "the view to draw and rest",
    () =>
      browser.execute(() => Boolean(document.querySelector(".map-screen__canvas")?.dataset.camera)),
    20000,
  );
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
        // Zoomed out to half, where names and place labels crowd: none is drawn over another.
        for (let i = 0; i < 2; i++)
          await browser.execute(() => document.querySelector('[aria-label="Zoom out"]')?.click());
        await waitFor(
          "zoom 0.5",
          async () => (await text(browser, ".map-screen__zoom-value")) === "25%",
          5000,
        );
        await browser.pause(800);
        await screenshot(browser, "map-zoom-half");
      }),
  },
  {
    name: "on a touch screen the touch controls show, and the stick walks the player to the next pad",
    run: () =>
      inFreshApp(async (browser) => {
        await waitFor("the map", screenIs(browser, "map"), 15000);
        await skipWelcome(browser);
        await waitFor(
          "Hello! within reach",
          async () => (await near(browser)) === "w0-hello",
          15000,
        );
        // This desktop is no touch screen: the page's flag says it is one.
        await browser.execute(() => {
          document.documentElement.dataset.input = "touch";
        });
        await waitFor(
          "the touch controls",
          () =>
            browser.execute(() => document.querySelector('[data-part="touch-controls"]') !== null),
          5000,
        );
        const labels = await browser.execute(() => ({
          canvas: document.querySelector(".map-screen__canvas")?.getAttribute("aria-label"),
          buttons: [...document.querySelectorAll(".map-touch button")].map(
            (b) => b.getAttribute("aria-label") ?? b.textContent,
          ),
        }));
        assert.equal(labels.canvas, "The world map. Tap a place to walk there.");
        assert.deepEqual(labels.buttons, ["Walk: drag the stick", "Tap to jump, hold to run"]);
        const stick = ".map-touch__stick";
        assert.ok(await pointerOn(browser, stick, "pointerdown", 0, 0, 7));
        await pointerOn(browser, stick, "pointermove", 40, 0, 7);
        await waitFor(
          "the Numbers pad within reach",
          async () => (await near(browser)) === "w0-numbers",
          15000,
        );
        await pointerOn(browser, stick, "pointerup", 40, 0, 7);
        await waitFor(
          "the pad's card, without key names",
          async () =>
            (await text(browser, '[data-card="w0-numbers"] .map-card__actions button')) ===
            "Start the lesson",
          5000,
        );
        await screenshot(browser, "map-touch");
        // The focus outline, close up.
        for (let i = 0; i < 3; i++)
          await browser.execute(() => document.querySelector('[aria-label="Zoom in"]')?.click());
        await browser.pause(800);
        await screenshot(browser, "map-focus-zoomed");
      }),
  },
  {
    name: "a complete stage shows its card on the map, and Enter closes it for good",
    run: async () => {
      const [{ stage }, code] = await Promise.all([courseAndBridge(), bundleDb()]);
      await inFreshApp(async (browser) => {
        await mapAtRest(browser);
        await injectDb(browser, code);
        // The stage's levels cleared, written into the app's own database as a lesson would:
        // the map hears of the write as of any other.
        const written = await browser.executeAsync((ids, done) => {
          const store = globalThis.TovaluneDb.createAppStore({ storage: window.localStorage });
          globalThis.testStore = store;
          const at = new Date().toISOString();
          store.progress
            .insert(ids.map((id) => ({ _id: id, world: "w0", stars: 3, best: 3, at })))
            .then(
              () => done(true),
              (e) => done(String(e)),
            );
        }, stage.levels);
        assert.equal(written, true);
        await waitFor(
          "the stage card",
          async () => (await text(browser, '[data-card="stage"] .map-card__title')) === stage.title,
          15000,
        );
        assert.ok(
          ((await text(browser, '[data-card="stage"]')) ?? "").includes(`Next: ${stage.next}`),
        );
        await screenshot(browser, "map-stage-card");
        await browser.execute(() => document.activeElement?.blur());
        await browser.keys(["Enter"]);
        await waitFor(
          "the stage card to close",
          async () => (await text(browser, '[data-card="stage"]')) === null,
          5000,
        );
        assert.ok(await screenIs(browser, "map")(), "Enter closed the card and opened nothing");
        await waitFor(
          "the closed stage in the profile",
          () =>
            browser.executeAsync((id, done) => {
              globalThis.testStore.profile.get("me").then(
                (doc) => done(Boolean(doc?.stages?.includes(id))),
                () => done(false),
              );
            }, stage.id),
          5000,
        );
      });
    },
  },
  {
    name: "after the last stage, the card's button walks the player to the great bridge",
    run: async () => {
      const [{ stages, bridgeEnd }, code] = await Promise.all([courseAndBridge(), bundleDb()]);
      const last = stages.at(-1);
      await inFreshApp(async (browser) => {
        await mapAtRest(browser);
        await injectDb(browser, code);
        // Every level of Neverland cleared and every stage card but the last one closed.
        const written = await browser.executeAsync(
          (ids, closed, done) => {
            const store = globalThis.TovaluneDb.createAppStore({ storage: window.localStorage });
            globalThis.testStore = store;
            const at = new Date().toISOString();
            store.profile
              .update("me", { $set: { stages: closed } }, { upsert: true })
              .then(() =>
                store.progress.insert(
                  ids.map((id) => ({ _id: id, world: "w0", stars: 3, best: 3, at })),
                ),
              )
              .then(
                () => done(true),
                (e) => done(String(e)),
              );
          },
          stages.flatMap((s) => s.levels),
          stages.slice(0, -1).map((s) => s.id),
        );
        assert.equal(written, true);
        await waitFor(
          "the last stage's card",
          async () => (await text(browser, '[data-card="stage"] .map-card__title')) === last.title,
          15000,
        );
        await browser.execute(() => document.activeElement?.blur());
        await browser.keys(["Enter"]);
        await waitFor(
          "the stage card to close",
          async () => (await text(browser, '[data-card="stage"]')) === null,
          5000,
        );
        assert.equal(await text(browser, '[data-live="map"]'), "On the way to the great bridge.");
        // The spot is saved whenever the player comes to rest: there, it is the bridge's end.
        const spotTile = () =>
          browser.executeAsync((done) => {
            globalThis.testStore.state.get("spot").then(
              (s) => done(s ? [Math.floor(s.x / 16), Math.floor((s.y - 2) / 16)] : null),
              () => done(null),
            );
          });
        await waitFor(
          "the player at the bridge's end",
          async () => {
            const at = await spotTile();
            return at?.[0] === bridgeEnd.x && at?.[1] === bridgeEnd.y;
          },
          90000,
        );
        // The camera came along: the bridge's end is on the screen.
        const seen = await browser.execute(
          (x, y) => {
            const canvas = document.querySelector(".map-screen__canvas");
            const [cx, cy, zoom] = canvas.dataset.camera.split(",").map(Number);
            const mx = x * 16 + 8;
            const my = y * 16 + 8;
            return (
              mx >= cx &&
              mx < cx + canvas.width / zoom &&
              my >= cy &&
              my < cy + canvas.height / zoom
            );
          },
          bridgeEnd.x,
          bridgeEnd.y,
        );
        assert.ok(seen, "the camera shows the player at the bridge");
        await screenshot(browser, "map-at-the-bridge");
      });
    },
  },
];
