// Speech in the real shell: a sentence played through the page's speech service is fetched once
// from a local test server (standing in for the API on the configured address) and, after a
// restart of the app, is served from the shell's audio cache on disk with no request at all.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bundleForPage } from "./page-bundle.mjs";
import {
  appStacksSince,
  appWithApi,
  appsLaunched,
  freshEnv,
  launch,
  root,
  waitFor,
} from "./harness.mjs";

const settings = JSON.parse(readFileSync(join(root, "settings.json"), "utf8"));
const SENTENCE = "I ___ a  student.";

/** Half a second of tone as MP3, made with sox and lame. */
function makeMp3() {
  const dir = mkdtempSync(join(tmpdir(), "tovalune-speech-e2e-"));
  const wav = join(dir, "tone.wav");
  const mp3 = join(dir, "tone.mp3");
  execFileSync("sox", ["-n", "-r", "22050", "-c", "1", wav, "synth", "0.5", "sine", "440"]);
  execFileSync("lame", ["--quiet", wav, mp3]);
  const bytes = readFileSync(mp3);
  rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  return bytes;
}

/** A stand-in for the API: status with a voices tag, speech answering the MP3, every request noted. */
function startTestApi(mp3) {
  const requests = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      requests.push({ method: req.method, path: req.url, body });
      const cors = { "Access-Control-Allow-Origin": req.headers.origin ?? "*" };
      if (req.method === "OPTIONS") {
        res.writeHead(204, {
          ...cors,
          "Access-Control-Allow-Methods": "GET, POST",
          "Access-Control-Allow-Headers": "Content-Type, Authorization",
        });
        res.end();
      } else if (req.url === "/v1/status") {
        res.writeHead(200, { ...cors, "Content-Type": "application/json" });
        res.end(JSON.stringify({ speaker: true, listener: false, coach: false, voices: "e2e-1" }));
      } else if (req.method === "POST" && req.url === "/v1/speech") {
        res.writeHead(200, { ...cors, "Content-Type": "audio/mpeg" });
        res.end(mp3);
      } else {
        res.writeHead(404, { ...cors, "Content-Type": "application/json" });
        res.end(JSON.stringify({ error: "not_found" }));
      }
    });
  });
  return new Promise((done, fail) => {
    server.on("error", (err) => fail(new Error(`the test API can not listen (${err.message})`)));
    // A free port of its own; the app is pointed at it with --api-url.
    server.listen(0, "127.0.0.1", () =>
      done({ server, requests, url: `http://127.0.0.1:${server.address().port}` }),
    );
  });
}

/** web/speech and the API client as one script that sets globalThis.TovaluneSpeech. */
async function bundleSpeech() {
  const dir = mkdtempSync(join(tmpdir(), "tovalune-speech-bundle-"));
  const entry = join(dir, "entry.ts");
  writeFileSync(
    entry,
    `export * from ${JSON.stringify(join(root, "web/speech/index.ts"))};\n` +
      `export { ApiClient } from ${JSON.stringify(join(root, "web/api/index.ts"))};\n`,
  );
  try {
    return await bundleForPage(entry, "TovaluneSpeech", {
      define: { __TOVALUNE_SETTINGS__: JSON.stringify(settings) },
    });
  } finally {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

/** Puts the speech bundle into the page once the shell's bridge is there. */
async function loadSpeech(browser, code) {
  await waitFor("the shell's bridge", () =>
    browser.execute(() => typeof window.tovaluneShell === "object"),
  );
  await browser.execute(
    `if (!globalThis.TovaluneSpeech) { ${code}\n globalThis.TovaluneSpeech = TovaluneSpeech; }`,
  );
}

/** Plays the sentence with the page's speech service over the shell's audio cache. */
async function playInShell(browser, code) {
  await loadSpeech(browser, code);
  return browser.executeAsync((text, done) => {
    const { ApiClient } = globalThis.TovaluneSpeech;
    // The address the shell gives the page for this run (--api-url), as the app's own
    // configuration reads it.
    const speech = globalThis.TovaluneSpeech.createAppSpeech({
      api: new ApiClient({ url: window.__TOVALUNE__.apiUrl }),
      shell: window.tovaluneShell,
    });
    let sounded = false;
    speech
      .learnVoices()
      .then(() => speech.playSpeech(text, () => (sounded = true)))
      .then(
        () => done({ played: true, sounded }),
        (err) => done({ played: false, error: String(err?.message ?? err) }),
      );
  }, SENTENCE);
}

/**
 * Plays and stops the sentence again and again for a while, each stop a little later into the
 * start of its play, then plays it once to its end: gives how many rounds ran and whether the
 * last play sounded; a page that froze never answers. (The whole play at the end also leaves no
 * player starting up when the app is closed: WebKit's web process can hang on its way out then.)
 */
function stopAsItStarts(browser, rounds, forMs) {
  return browser.executeAsync(
    (text, count, budget, done) => {
      const { ApiClient } = globalThis.TovaluneSpeech;
      const speech = globalThis.TovaluneSpeech.createAppSpeech({
        api: new ApiClient({ url: window.__TOVALUNE__.apiUrl }),
        shell: window.tovaluneShell,
      });
      const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      (async () => {
        await speech.learnVoices();
        const end = Date.now() + budget;
        let ran = 0;
        while (ran < count && Date.now() < end) {
          const played = speech.playSpeech(text).catch(() => {});
          await pause((ran * 7) % 60);
          speech.stopSpeech();
          await played;
          ran += 1;
        }
        let sounded = false;
        await speech.playSpeech(text, () => (sounded = true));
        return { ran, sounded };
      })().then(done, (err) => done(String(err?.message ?? err)));
    },
    SENTENCE,
    rounds,
    forMs,
  );
}

const speechRequests = (ctx) =>
  ctx.requests.filter((r) => r.method === "POST" && r.path === "/v1/speech");

/**
 * A fresh run whose home gives ALSA a null default device: the test display has no sound card, and
 * the web view's player needs an audio sink to reach "playing" and "ended".
 */
function runWithNullAudio() {
  const run = freshEnv();
  writeFileSync(join(run.dirs.base, ".asoundrc"), "pcm.!default { type null }\n");
  run.env = { ...run.env, HOME: run.dirs.base };
  return run;
}

export async function setup() {
  const mp3 = makeMp3();
  const { server, requests, url } = await startTestApi(mp3);
  return { mp3, server, requests, url, code: await bundleSpeech(), run: runWithNullAudio() };
}

export async function teardown(ctx) {
  await new Promise((done) => ctx.server.close(done));
  rmSync(ctx.run.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

/** Launches the app, plays the sentence in it, checks that it sounded, and closes the app. */
async function playInLaunchedApp(ctx) {
  const app = await launch(ctx.run.env, appWithApi(ctx.url));
  try {
    const result = await playInShell(app.browser, ctx.code);
    assert.deepEqual(result, { played: true, sounded: true }, "the play");
  } finally {
    await app.close();
  }
}

export const tests = [
  {
    name: "a sentence plays once fetched from the server and lands in the disk cache",
    async run(ctx) {
      await playInLaunchedApp(ctx);
      assert.deepEqual(
        speechRequests(ctx).map((r) => JSON.parse(r.body)),
        [
          {
            text: "I ___ a student.",
            voice: "coral",
            style: "Speak clearly and at a natural pace, as a friendly English tutor.",
          },
        ],
        "speech requests",
      );
      const tts = join(ctx.run.dirs.config, "in.zarvo.tovalune", "tts");
      const files = readdirSync(tts);
      assert.deepEqual(files.length, 1, "files in the audio cache");
      if (!/^[0-9a-f]{64}\.mp3$/.test(files[0])) throw new Error(`cache file named ${files[0]}`);
      if (!readFileSync(join(tts, files[0])).equals(ctx.mp3))
        throw new Error("the cached file differs from the served audio");
    },
  },
  {
    name: "after a restart the same sentence plays from the disk cache with no request",
    async run(ctx) {
      const before = speechRequests(ctx).length;
      if (before !== 1) throw new Error(`the first run made ${before} speech requests`);
      await playInLaunchedApp(ctx);
      assert.deepEqual(speechRequests(ctx).length, 1, "speech requests after the restart");
    },
  },
  {
    name: "stopping a sentence as it starts, many times over, never freezes the page",
    async run(ctx) {
      const mark = appsLaunched();
      const app = await launch(ctx.run.env, appWithApi(ctx.url));
      // A frozen page also keeps the app from closing; the freeze is what is reported.
      let failure = null;
      try {
        await loadSpeech(app.browser, ctx.code);
        // Well inside the driver's 30 s for a script, so a slow machine runs fewer rounds.
        let timer;
        const frozen = new Promise((resolve) => {
          timer = setTimeout(() => resolve("frozen"), 45000);
        });
        const outcome = await Promise.race([stopAsItStarts(app.browser, 80, 15000), frozen]);
        clearTimeout(timer);
        if (outcome === "frozen") {
          // Where the page's process waits, before closing the app takes it away.
          const stacks = await appStacksSince(mark);
          throw new Error(`the page stopped answering:\n${stacks.join("\n")}`);
        }
        assert.equal(typeof outcome, "object", `the rounds ended with ${outcome}`);
        assert.ok(outcome.ran >= 10, `${outcome.ran} rounds of play and stop ran`);
        assert.ok(outcome.sounded, "a whole play after them sounded");
      } catch (err) {
        failure = err;
      }
      await app.close().catch((err) => {
        failure ??= err;
      });
      if (failure) throw failure;
    },
  },
];
