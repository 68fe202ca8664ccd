// End to end: a talk level played in the real shell against the real local server and its
// offline coach. The tutor's opening plays, three typed answers and one spoken one (WebKitGTK's
// mock capture device) get replies, Finish shows the report, and the talk document, its cards,
// 30 XP and the level's progress are then in the real SQLite file.
// Run under a display: bash scripts/with-display.sh node e2e/native/run.mjs talk
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import Database from "better-sqlite3";
import {
  appWithApi,
  freshEnv,
  launch,
  screenIs,
  screenshot,
  skipWelcome,
  sleep,
  startApiServer,
  waitFor,
} from "./harness.mjs";

export async function setup() {
  return { server: await startApiServer(["--coach", "offline"]) };
}

export async function teardown(ctx) {
  await ctx.server.stop();
}

const text = (browser, selector) =>
  browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
const click = (browser, selector) =>
  browser.execute((s) => {
    // Places and people are listed in the map's Worlds panel.
    if (!document.querySelector(s) && document.querySelector('[data-screen="map"]')) {
      [...document.querySelectorAll("button")]
        .find((b) => b.textContent.trim() === "Worlds")
        ?.click();
    }
    const el = document.querySelector(s);
    if (!el || el.disabled) return false;
    el.click();
    return true;
  }, selector);
const clickText = (browser, label) =>
  browser.execute((wanted) => {
    const el = [...document.querySelectorAll("button")].find(
      (b) => b.textContent.trim() === wanted && !b.disabled,
    );
    el?.click();
    return Boolean(el);
  }, label);
const phase = (browser) =>
  browser.execute(() => document.querySelector("[data-talk]")?.dataset.phase ?? null);
const turns = (browser) =>
  browser.execute(() =>
    [...document.querySelectorAll(".talk__turn[data-role]")].map((t) => ({
      role: t.dataset.role,
      text: t.querySelector(".talk__text")?.textContent ?? "",
    })),
  );

// React watches the value setter, so a typed answer goes through the native setter and an event.
async function typeAnswer(browser, value) {
  const before = (await turns(browser)).length;
  await browser.execute((v) => {
    const input = document.querySelector(".talk__field");
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, v);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }, value);
  await waitFor("Send to be enabled", () => clickText(browser, "Send"), 5000);
  await waitFor(
    `the tutor's reply to "${value}"`,
    async () => (await turns(browser)).length >= before + 2 && (await phase(browser)) === "you",
    30000,
  );
}

/** A fresh run whose home gives ALSA a null default device, so speech can play to its end. */
function runWithNullAudio() {
  const run = freshEnv();
  writeFileSync(join(run.dirs.base, ".asoundrc"), "pcm.!default { type null }\n");
  run.env = { ...run.env, HOME: run.dirs.base };
  return run;
}

async function inFreshApp(ctx, body) {
  const home = runWithNullAudio();
  const app = await launch(home.env, appWithApi(ctx.server.url));
  try {
    await body(app.browser, home);
  } finally {
    await app.close();
    rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

export const tests = [
  {
    name: "a talk level plays to its report with typed and spoken answers, and is stored",
    run: (ctx) =>
      inFreshApp(ctx, async (browser, home) => {
        await waitFor("the map", screenIs(browser, "map"), 15000);
        assert.ok(await click(browser, '[data-talk-level="w0-treehouse"]'), "the map lists it");
        await waitFor(
          "the intro",
          async () => (await text(browser, "[data-talk='intro'] h1")) !== null,
          20000,
        );
        await waitFor(
          "the curtain to lift",
          async () => (await text(browser, ".curtain")) === null,
          8000,
        );
        assert.equal(await text(browser, "[data-talk='intro'] h1"), "In the treehouse");
        await screenshot(browser, "talk-intro");
        assert.ok(await clickText(browser, "Start the conversation"));
        await waitFor("the learner's turn", async () => (await phase(browser)) === "you", 30000);
        const first = await turns(browser);
        assert.deepEqual(first, [
          { role: "tutor", text: "Stop! This is the treehouse. What is your name?" },
        ]);
        assert.equal(await browser.execute(() => document.documentElement.dataset.focus), "talk");
        assert.equal(await text(browser, ".talk__error"), null, "the opening played");

        await typeAnswer(browser, "My name is Bruno.");
        // A one-word answer answers no step, so the talk is still open for the spoken one.
        await typeAnswer(browser, "Hello.");
        await typeAnswer(browser, "I have 20 years.");
        await screenshot(browser, "talk-typed");
        const fixes = await browser.execute(
          () => document.querySelector("[data-fixes]")?.dataset.fixes,
        );
        assert.ok(Number(fixes) >= 1, "the age error was corrected");

        // One spoken answer: consent, then a recording from the mock device.
        const before = (await turns(browser)).length;
        assert.ok(await click(browser, ".mic__button"));
        await waitFor(
          "the consent sheet",
          async () => (await text(browser, ".sheet__title")) !== null,
        );
        assert.ok(await clickText(browser, "I agree"));
        await waitFor(
          "the sheet to close",
          async () => (await text(browser, ".sheet__title")) === null,
        );
        await sleep(800);
        assert.ok(await click(browser, ".mic__button"));
        await waitFor(
          "recording",
          async () =>
            (await browser.execute(() => document.querySelector(".mic")?.dataset.state)) ===
            "recording",
          10000,
        );
        await sleep(1500);
        await browser.execute(() => {
          if (document.querySelector(".mic")?.dataset.state === "recording")
            document.querySelector(".mic__button").click();
        });
        // The mock device plays a tone: the server may hear words in it, or nothing at all.
        const spoken = await waitFor(
          "the spoken answer's outcome",
          () =>
            browser.execute((n) => {
              const all = document.querySelectorAll(".talk__turn[data-role]");
              const ready = document.querySelector(".mic")?.dataset.state === "ready";
              const phase = document.querySelector("[data-talk]")?.dataset.phase;
              if (all.length >= n + 2 && phase === "you") return { replied: true };
              const line = document.querySelector(".talk__error")?.textContent;
              if (line && ready && all.length === n) return { errorLine: line };
              return null;
            }, before),
          40000,
        );
        await screenshot(browser, "talk-spoken");
        if (spoken.errorLine) {
          assert.equal(
            spoken.errorLine,
            "I did not hear you. Try again, nearer to the microphone.",
          );
        }

        assert.ok(await clickText(browser, "Finish talk"));
        await waitFor(
          "the report",
          async () => (await text(browser, "[data-talk='report'] h1")) !== null,
          30000,
        );
        await screenshot(browser, "talk-report");
        assert.equal(await text(browser, ".talk__kicker"), "Talk complete: In the treehouse");
        assert.equal(await text(browser, ".talk__clear"), "Treehouse clear!");
        assert.equal(
          await browser.execute(() => document.documentElement.dataset.focus ?? null),
          null,
        );
        const db = new Database(join(home.dirs.config, "in.zarvo.tovalune", "ndb-tovalune.db"), {
          readonly: true,
        });
        try {
          const all = (c) =>
            db
              .prepare("SELECT doc FROM ndb_docs WHERE c = ?")
              .all(c)
              .map((r) => JSON.parse(r.doc));
          const [talk, ...more] = all("talks");
          assert.equal(more.length, 0);
          assert.equal(talk.topic, "never-treehouse");
          const said = talk.turns.filter((t) => t.role === "you").map((t) => t.text);
          assert.deepEqual(said.slice(0, 3), ["My name is Bruno.", "Hello.", "I have 20 years."]);
          assert.equal(talk.report.rewrites.length, said.length);
          const cards = all("cards").filter((c) => c.source === "talk");
          assert.ok(
            cards.some(
              (c) =>
                c.front === 'Say it better: "I have 20 years."' && c.back === "I am 20 years old.",
            ),
          );
          const xp = all("xp").filter((e) => e.reason === "talk");
          assert.deepEqual(
            xp.map((e) => e.amount),
            [30],
          );
          const progress = db
            .prepare("SELECT doc FROM ndb_docs WHERE c = 'progress' AND id = 'w0-treehouse'")
            .get();
          assert.ok(progress, "the level's progress is saved");
          const p = JSON.parse(progress.doc);
          assert.equal(p.world, "w0");
          assert.equal(p.best, said.length);
          assert.ok(p.stars >= 1 && p.stars <= 3);
        } finally {
          db.close();
        }
      }),
  },
  {
    name: "the port's ticket office sells a ticket for an offered world and the learner travels",
    run: async (ctx) => {
      const home = runWithNullAudio();
      const dbFile = join(home.dirs.config, "in.zarvo.tovalune", "ndb-tovalune.db");
      try {
        // A first start makes the database; then the learner is put on Farm Island, with
        // Harbor Town visited, so that its port sells a ticket there.
        let app = await launch(home.env, appWithApi(ctx.server.url));
        await waitFor("the map", screenIs(app.browser, "map"), 15000);
        // The first run's sheets store the profile (its country) and the welcome.
        await skipWelcome(app.browser);
        await sleep(1000);
        await app.close();
        const seed = new Database(dbFile);
        const row = seed
          .prepare("SELECT seq, v, doc FROM ndb_docs WHERE c = 'profile' AND id = 'me'")
          .get();
        const doc = { ...JSON.parse(row.doc), world: "w1", visited: ["w0", "w1", "w2"] };
        seed
          .prepare("UPDATE ndb_docs SET doc = ?, v = ?, seq = ? WHERE c = 'profile' AND id = 'me'")
          .run(JSON.stringify(doc), row.v + 1, row.seq + 1);
        seed.prepare("UPDATE ndb_meta SET v = ? WHERE k = 'seq:profile'").run(String(row.seq + 1));
        seed.close();

        app = await launch(home.env, appWithApi(ctx.server.url));
        const browser = app.browser;
        try {
          await waitFor("the map", screenIs(browser, "map"), 15000);
          await waitFor("the port", () => click(browser, '[data-desk="port"]'), 10000);
          await waitFor(
            "the desk's intro",
            async () =>
              (await text(browser, "[data-talk='intro'] h1")) === "The ticket office of the port",
            20000,
          );
          await waitFor(
            "the curtain to lift",
            async () => (await text(browser, ".curtain")) === null,
            8000,
          );
          assert.ok(await clickText(browser, "Start the conversation"));
          await waitFor("the learner's turn", async () => (await phase(browser)) === "you", 30000);
          await typeAnswer(browser, "Hello! A ticket to Seoul, please.");
          assert.equal(
            await text(browser, ".talk__ticket"),
            null,
            "no ticket for a world not offered",
          );
          await typeAnswer(browser, "A ticket to Harbor Town, please.");
          await waitFor(
            "the ticket",
            async () =>
              (await text(browser, ".talk__ticket p")) === "Your ticket to Harbor Town is ready",
            10000,
          );
          await screenshot(browser, "talk-ticket");
          await waitFor("the boat", () => clickText(browser, "Go to the boat"), 10000);
          await waitFor("the map", screenIs(browser, "map"), 15000);
          // The learner boards the boat and sails; the arrival makes Harbor Town the current world.
          await waitFor(
            "the arrival in Harbor Town",
            async () => ((await text(browser, "header.hud")) ?? "").includes("Harbor Town"),
            90000,
          );
        } finally {
          await app.close();
        }
        const db = new Database(dbFile, { readonly: true });
        try {
          const all = (c) =>
            db
              .prepare("SELECT doc FROM ndb_docs WHERE c = ?")
              .all(c)
              .map((r) => JSON.parse(r.doc));
          assert.equal(all("profile")[0].world, "w2");
          assert.deepEqual(
            all("xp").map((e) => [e.amount, e.reason]),
            [[10, "talk"]],
          );
          assert.deepEqual(all("talks"), [], "a desk stores no talk");
        } finally {
          db.close();
        }
      } finally {
        rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      }
    },
  },
];
