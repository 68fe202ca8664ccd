// Playing a lesson in the real shell the quickest way: open a level from the map's list, answer
// every exercise with its first option or a fixed text, and skip the speak and listen ones.
import assert from "node:assert/strict";
import { screenIs, screenshot, waitFor } from "./harness.mjs";

export const text = (browser, selector) =>
  browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
export const click = (browser, selector) =>
  browser.execute((s) => {
    const el = document.querySelector(s);
    if (!el || el.disabled) return false;
    el.click();
    return true;
  }, selector);
export const clickText = (browser, label) =>
  browser.execute((wanted) => {
    const el = [...document.querySelectorAll("button")].find(
      (b) => b.textContent.trim() === wanted && !b.disabled,
    );
    el?.click();
    return Boolean(el);
  }, label);
// React watches the value setter, so a typed answer goes through the native setter and an input event.
export const type = (browser, value) =>
  browser.execute((v) => {
    const input = document.querySelector(".lesson__field input");
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, v);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }, value);

export async function openLevelFromMap(browser, title) {
  await waitFor("the map", screenIs(browser, "map"), 15000);
  // A level button shows its title and, under it, its stars or state.
  const opened = () =>
    browser.execute((wanted) => {
      // The map's Worlds list holds a button for every level of the world.
      if (!document.querySelector(".level-list")) {
        [...document.querySelectorAll("button")]
          .find((b) => b.textContent.trim() === "Worlds")
          ?.click();
      }
      const title = [...document.querySelectorAll(".level-list__title")].find(
        (t) => t.textContent.trim() === wanted,
      );
      title?.closest("button")?.click();
      return Boolean(title);
    }, title);
  await waitFor(`the map to list "${title}"`, opened, 10000);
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

// Presses an action that moves the lesson on (Continue, or a skip) and waits until it has: the
// session saves its place before the next exercise shows, so the old one stays on screen a while.
export async function advance(browser, label) {
  const step = await text(browser, ".lesson__step");
  assert.ok(await clickText(browser, label), `"${label}" can be pressed`);
  await waitFor(
    `the lesson to move on from "${step}"`,
    async () =>
      (await screenIs(browser, "result")()) || (await text(browser, ".lesson__step")) !== step,
    15000,
  );
}

// Answers the current exercise (the first option, or a typed text) and moves on; a speak or listen
// exercise is skipped. Gives the kind answered.
export async function answerAndContinue(browser) {
  const kind = await browser.execute(() => document.querySelector("[data-kind]")?.dataset.kind);
  if (kind === "write") await type(browser, "I am"); // the screenshot shows the live hint
  await screenshot(browser, `lesson-${kind}`);
  if (kind === "listen" || kind === "speak") {
    await advance(browser, `I can not ${kind} now`);
    return kind;
  }
  if (kind === "choice") {
    assert.ok(await click(browser, ".lesson-choice__options button"), "an option can be chosen");
  } else if (kind === "write") {
    await type(browser, "I am here");
  }
  await waitFor(`Check for a ${kind} exercise`, () => clickText(browser, "Check"), 5000);
  await waitFor("the verdict", async () => (await text(browser, ".lesson__verdict-line")) !== null);
  await advance(browser, "Continue");
  return kind;
}

/** Plays the open lesson to its result screen without speaking. */
export async function playToResult(browser) {
  for (let i = 0; i < 60; i += 1) {
    if (await screenIs(browser, "result")()) return;
    await answerAndContinue(browser);
  }
  await waitFor("the result", screenIs(browser, "result"), 10000);
}
