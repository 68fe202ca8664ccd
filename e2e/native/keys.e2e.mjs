// End to end: the lesson and its sheet by keyboard in the real shell. Enter on a focused word tile
// adds that word (it does not check the answer), and the consent sheet takes the focus, keeps Tab
// inside and gives the focus back when it closes. No server is needed: without one the lesson
// has its choice and write exercises, and the sheet's test answers the feature status in the page.
// Run under a display: bash scripts/with-display.sh node e2e/native/run.mjs keys
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { freshEnv, launch, screenIs, screenshot, waitFor } from "./harness.mjs";

const text = (browser, selector) =>
  browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
/** What has the focus: its text, and whether it sits in a dialog, a tile or the answer field. */
const focus = (browser) =>
  browser.execute(() => {
    const el = document.activeElement;
    return {
      text: el?.textContent?.trim() ?? "",
      tag: el?.tagName ?? "",
      inDialog: el?.closest('[role="dialog"]') !== null,
      tile: el?.dataset?.tile ?? null,
      field: el?.hasAttribute("data-answer-field") ?? false,
    };
  });
const fieldValue = (browser) =>
  browser.execute(() => document.querySelector("[data-answer-field]")?.value ?? null);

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

async function openHello(browser) {
  await waitFor("the map", screenIs(browser, "map"), 15000);
  // The level list shows once the learner's progress has loaded.
  await waitFor(
    "Hello! on the map",
    () =>
      browser.execute(() => {
        // The map's Worlds list holds a button for every level of the world.
        if (!document.querySelector(".level-list")) {
          [...document.querySelectorAll("button")]
            .find((b) => b.textContent.trim() === "Worlds")
            ?.click();
        }
        const button = document.querySelector('[data-level="w0-hello"]');
        button?.click();
        return Boolean(button);
      }),
    10000,
  );
  await waitFor(
    "the first exercise",
    async () => (await text(browser, ".lesson__step")) !== null,
    15000,
  );
  await waitFor(
    "the curtain to lift",
    async () => (await text(browser, ".curtain")) === null,
    5000,
  );
}

/** Answers a choice by keyboard alone: Enter on the focused option, Enter from the page, Enter on Continue. */
async function choiceByKeys(browser) {
  const step = await text(browser, ".lesson__step");
  await waitFor("the focus on an option", async () => (await focus(browser)).tag === "BUTTON");
  await browser.keys(["Enter"]);
  await waitFor(
    "the pick",
    async () => (await text(browser, ".lesson-choice__gap"))?.trim() !== "",
  );
  await browser.execute(() => document.activeElement?.blur());
  await browser.keys(["Enter"]);
  await waitFor("the verdict", async () => (await text(browser, ".lesson__verdict-line")) !== null);
  assert.equal((await focus(browser)).text, "Continue", "the focus waits on Continue");
  await browser.keys(["Enter"]);
  await waitFor(
    "the next exercise",
    async () => (await text(browser, ".lesson__step")) !== step,
    10000,
  );
}

export const tests = [
  {
    name: "Enter on a focused word tile adds the word and checks nothing; Enter in the field checks",
    run: () =>
      inFreshApp(async (browser) => {
        await openHello(browser);
        while (
          (await browser.execute(() => document.querySelector("[data-kind]").dataset.kind)) ===
          "choice"
        ) {
          await choiceByKeys(browser);
        }
        assert.equal(
          await browser.execute(() => document.querySelector("[data-kind]").dataset.kind),
          "write",
        );
        assert.ok((await focus(browser)).field, "a fresh write exercise focuses its field");
        const hearts = await text(browser, ".lesson__hearts");
        const words = await browser.execute(() =>
          [...document.querySelectorAll(".lesson-tile")].map((t) => t.textContent),
        );
        await browser.execute(() => document.querySelector('[data-tile="0"]').focus());
        await browser.keys(["Enter"]);
        await waitFor("the first word", async () => (await fieldValue(browser)) === words[0]);
        assert.equal((await focus(browser)).tile, "1", "the focus moves on to the next tile");
        await browser.keys(["Enter"]);
        await waitFor(
          "the second word",
          async () => (await fieldValue(browser)) === `${words[0]} ${words[1]}`,
        );
        await screenshot(browser, "keys-tiles");
        assert.equal(await text(browser, ".lesson__verdict-line"), null, "nothing was checked");
        assert.equal(await text(browser, ".lesson__hearts"), hearts, "no heart was lost");

        await browser.execute(() => document.querySelector("[data-answer-field]").focus());
        await browser.keys(["Enter"]);
        await waitFor(
          "the verdict",
          async () => (await text(browser, ".lesson__verdict-line")) !== null,
        );
        assert.equal(
          await text(browser, '[data-live="verdict"]'),
          await text(browser, ".lesson__verdict-line"),
          "the verdict is in the live region",
        );
      }),
  },
  {
    name: "the consent sheet takes the focus, keeps Tab inside and gives the focus back",
    run: () =>
      inFreshApp(async (browser) => {
        await waitFor("the map", screenIs(browser, "map"), 15000);
        // The feature status answered in the page: listening on, so the lesson has its speak exercises.
        await browser.execute(() => {
          const fetch0 = window.fetch.bind(window);
          window.fetch = (input, init) =>
            String(input).endsWith("/v1/status")
              ? Promise.resolve(
                  new Response(JSON.stringify({ speaker: false, listener: true, coach: false }), {
                    headers: { "Content-Type": "application/json" },
                  }),
                )
              : fetch0(input, init);
        });
        await openHello(browser);
        await choiceByKeys(browser);
        assert.equal(
          await browser.execute(() => document.querySelector("[data-kind]").dataset.kind),
          "speak",
        );
        await browser.execute(() => document.querySelector(".mic__button").focus());
        await browser.keys(["Enter"]);
        await waitFor("the sheet", async () => (await text(browser, '[role="dialog"]')) !== null);
        const name = await browser.execute(() => {
          const dialog = document.querySelector('[role="dialog"]');
          return document.getElementById(dialog.getAttribute("aria-labelledby"))?.textContent;
        });
        assert.equal(name, "Your voice and AI");
        assert.ok((await focus(browser)).inDialog, "the sheet has the focus");
        await screenshot(browser, "keys-sheet");
        for (let i = 0; i < 8; i++) {
          await browser.keys(i % 3 === 2 ? ["Shift", "Tab"] : ["Tab"]);
          assert.ok((await focus(browser)).inDialog, `Tab ${i + 1} stays in the sheet`);
        }
        assert.ok(
          await browser.execute(
            () => document.querySelector(".lesson__top").closest("[inert]") !== null,
          ),
          "the lesson behind the sheet is inert",
        );
        await browser.keys(["Escape"]);
        await waitFor(
          "the sheet to close",
          async () => (await text(browser, '[role="dialog"]')) === null,
        );
        const back = await browser.execute(() =>
          document.activeElement?.classList.contains("mic__button"),
        );
        assert.ok(back, "the focus is back on the microphone button");
      }),
  },
];
