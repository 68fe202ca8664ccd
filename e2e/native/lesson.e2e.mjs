// End to end: a lesson played in the real shell against the real local server. A speak exercise
// records from WebKitGTK's mock capture device (driven runs turn it on), sends a 16 kHz WAV to
// POST /v1/transcriptions and shows the outcome; the lesson then runs to its result screen and
// leaves its progress record, reset run record and XP in the real SQLite file.
// Run under a display: bash scripts/with-display.sh node e2e/native/run.mjs lesson
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { join } from "node:path";
import Database from "better-sqlite3";
import {
  advance,
  answerAndContinue,
  click,
  clickText,
  openLevelFromMap,
  text,
} from "./lesson-play.mjs";
import {
  appWithApi,
  freshEnv,
  launch,
  screenIs,
  screenshot,
  sleep,
  startApiServer,
  waitFor,
} from "./harness.mjs";

export async function setup() {
  return { server: await startApiServer() };
}

export async function teardown(ctx) {
  await ctx.server.stop();
}

// Keeps what the page sends to the transcription endpoint: the body's size and first bytes.
async function watchTranscriptions(browser) {
  await browser.execute(() => {
    window.__warnings = [];
    const warn0 = console.warn.bind(console);
    console.warn = (...args) => {
      window.__warnings.push(args.map(String).join(" "));
      warn0(...args);
    };
    window.__sent = [];
    const fetch0 = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      if (String(input).includes("/v1/transcriptions") && init?.body) {
        const bytes = new Uint8Array(await new Response(init.body).arrayBuffer());
        const view = new DataView(bytes.buffer);
        window.__sent.push({
          prompt: new URL(String(input), location.href).searchParams.get("prompt"),
          type: new Headers(init.headers).get("Content-Type"),
          size: bytes.length,
          riff: String.fromCharCode(...bytes.slice(0, 4)),
          rate: view.getUint32(24, true),
          dataSize: view.getUint32(40, true),
        });
      }
      return fetch0(input, init);
    };
  });
}

/**
 * Runs `body` on the app launched over fresh folders and pointed at the suite's server, then
 * closes it and removes them.
 */
async function inFreshApp(ctx, body) {
  const home = freshEnv();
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
    name: "a speak exercise records, is transcribed by the local server, and the lesson reaches its result",
    run: (ctx) =>
      inFreshApp(ctx, async (browser, home) => {
        await openLevelFromMap(browser, "Hello!");
        await watchTranscriptions(browser);

        let step = await text(browser, ".lesson__step");
        assert.match(step, /^Choose the right word, 1 of 22$/);
        // Play up to the first speak exercise.
        while (
          (await browser.execute(() => document.querySelector("[data-kind]").dataset.kind)) !==
          "speak"
        ) {
          await answerAndContinue(browser);
        }
        step = await text(browser, ".lesson__step");
        assert.match(step, /^Say this sentence, \d+ of 22$/);

        // The first press asks for consent; the next records until it is pressed again.
        assert.ok(await click(browser, ".mic__button"));
        await waitFor(
          "the consent sheet",
          async () => (await text(browser, ".sheet__title")) !== null,
        );
        assert.equal(await text(browser, ".sheet__title"), "Your voice and AI");
        assert.ok(await clickText(browser, "I agree"));
        await waitFor(
          "the sheet to close",
          async () => (await text(browser, ".sheet__title")) === null,
        );
        await sleep(800); // past the recent-enable window, so the clip keeps its pre-roll
        assert.ok(await click(browser, ".mic__button"));
        await waitFor(
          "recording",
          async () =>
            (await browser.execute(() => document.querySelector(".mic")?.dataset.state)) ===
            "recording",
          10000,
        );
        await screenshot(browser, "lesson-recording");
        await sleep(1500);
        // Voice detection may have ended the clip already (the mock device's tone pauses);
        // otherwise it is stopped by hand.
        await browser.execute(() => {
          if (document.querySelector(".mic")?.dataset.state === "recording") {
            document.querySelector(".mic__button").click();
          }
        });
        // The outcome: a transcript ("You said" once judged, or the retry text) or the empty-transcript line.
        const outcome = await waitFor(
          "the transcription's outcome",
          () =>
            browser.execute(() => {
              const said = document.querySelector(".lesson__said")?.textContent;
              const retry = document.querySelector(".lesson__retry")?.textContent;
              const error = document.querySelector(".lesson__error")?.textContent;
              const ready = document.querySelector(".mic")?.dataset.state === "ready";
              if (said || retry) return { said, retry };
              // Not under the key "error": the driver would take the result for its own failure.
              if (error && ready) return { errorLine: error };
              return null;
            }),
          20000,
        );
        await screenshot(browser, "lesson-transcribed");
        const warnings = await browser.execute(() => window.__warnings);
        // RNNoise loads from the packaged assets (its worklet and WebAssembly) inside the shell.
        assert.deepEqual(
          warnings.filter((w) => w.startsWith("mic: ")),
          [],
        );
        const sent = await browser.execute(() => window.__sent);
        assert.equal(sent.length, 1, "one clip went to the server");
        assert.ok(sent[0].prompt, "the clip went with the sentence the learner was asked to say");
        assert.equal(sent[0].type, "audio/wav");
        assert.equal(sent[0].riff, "RIFF");
        assert.equal(sent[0].rate, 16000);
        assert.equal(sent[0].size, 44 + sent[0].dataSize);
        assert.ok(sent[0].dataSize > 2 * 16000, "more than a second of audio");
        if (outcome.errorLine) {
          assert.equal(
            outcome.errorLine,
            "I did not hear you. Try again, nearer to the microphone.",
          );
        } else if (outcome.retry) {
          assert.match(outcome.retry, /^Not yet\./);
        } else {
          assert.match(outcome.said, /^You said “.+”$/);
        }

        // The rest of the lesson, to the result screen.
        for (let i = 0; i < 60; i += 1) {
          if (await screenIs(browser, "result")()) break;
          if ((await text(browser, ".lesson__verdict-line")) !== null) {
            // The speak exercise judged: Continue once it can be pressed.
            await waitFor("Continue to be enabled", () =>
              browser.execute(() =>
                [...document.querySelectorAll("button")].some(
                  (b) => b.textContent.trim() === "Continue" && !b.disabled,
                ),
              ),
            );
            await advance(browser, "Continue");
            continue;
          }
          await answerAndContinue(browser);
        }
        await screenshot(browser, "lesson-end");
        await waitFor("the result", screenIs(browser, "result"), 10000);
        await screenshot(browser, "lesson-result");
        const stars = await browser.execute(() =>
          document.querySelector(".result__stars").getAttribute("aria-label"),
        );
        assert.match(stars, /^[0-3] of 3 stars$/);
        const answers = await browser.execute(() =>
          [...document.querySelectorAll(".result__fact")].map((f) => f.textContent),
        );
        assert.equal(answers.length, 4);

        const db = new Database(join(home.dirs.config, "in.zarvo.tovalune", "ndb-tovalune.db"), {
          readonly: true,
        });
        try {
          const doc = (c, id) => {
            const row = db.prepare("SELECT doc FROM ndb_docs WHERE c = ? AND id = ?").get(c, id);
            return row ? JSON.parse(row.doc) : null;
          };
          const progress = doc("progress", "w0-hello");
          assert.equal(progress.world, "w0");
          assert.equal(`${progress.stars} of 3 stars`, stars);
          assert.deepEqual(
            { next: doc("runs", "w0-hello").next, ended: doc("runs", "w0-hello").ended },
            { next: "", ended: true },
          );
          const xp = db
            .prepare("SELECT doc FROM ndb_docs WHERE c = 'xp'")
            .all()
            .map((r) => JSON.parse(r.doc));
          const total = xp.reduce((sum, e) => sum + e.amount, 0);
          assert.equal(answers[0], `+${total}XP`);
          assert.equal(xp.filter((e) => e.reason === "level").length, 1);
          assert.ok(doc("state", "voice-consent").agreed);
        } finally {
          db.close();
        }
      }),
  },
  {
    name: "a lesson closed part way resumes at its next exercise, with the banner",
    run: (ctx) =>
      inFreshApp(ctx, async (browser) => {
        await openLevelFromMap(browser, "Hello!");
        await screenshot(browser, "lesson-choice");
        await answerAndContinue(browser); // a choice
        await answerAndContinue(browser); // a listen exercise, skipped
        assert.match(await text(browser, ".lesson__step"), /, 3 of 22$/);
        const hearts = await text(browser, ".lesson__hearts");
        assert.ok(await click(browser, '[aria-label="Close lesson"]'));
        await waitFor("the map", screenIs(browser, "map"), 10000);
        await openLevelFromMap(browser, "Hello!");
        assert.match(await text(browser, ".lesson__step"), /^Say this sentence, 3 of 22$/);
        assert.match(await text(browser, ".lesson__banner"), /^You go on from where you stopped\./);
        // The misses carried over still count in the hearts.
        assert.equal(await text(browser, ".lesson__hearts"), hearts);
        assert.ok(await clickText(browser, "Start again"));
        assert.match(await text(browser, ".lesson__step"), /, 1 of 22$/);
        assert.equal(await text(browser, ".lesson__banner"), null);
      }),
  },
];
