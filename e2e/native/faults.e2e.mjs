// The shell when things go wrong: an unreadable progress file, an instance that does not answer,
// window.open from a click, the window's colour before the page paints.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { loadImage, createCanvas } from "@napi-rs/canvas";
import {
  binary,
  childrenOf,
  freshEnv,
  installRecordingOpener,
  invoke,
  launch,
  processesEnded,
  run,
  screenIs,
  screenshot,
  screenshotScreen,
  sleep,
  visibleWindows,
  waitFor,
} from "./harness.mjs";

const configOf = (dirs) => join(dirs.config, "in.zarvo.tovalune");

/** Runs `body` with fresh folders (prepared by `prepare`), removing them afterwards. */
async function withFreshFolders(prepare, body) {
  const run = freshEnv();
  try {
    await prepare(run);
    await body(run);
  } finally {
    // Web processes outlive a killed app for a moment and still write into the folders.
    rmSync(run.dirs.base, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}

/** Waits for a process to end; resolves its exit code (null when it had to be killed). */
function exitOf(child, timeoutMs) {
  return new Promise((done) => {
    if (child.exitCode !== null) return done(child.exitCode);
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      done(null);
    }, timeoutMs);
    child.once("exit", (code) => {
      clearTimeout(timer);
      done(code);
    });
  });
}

async function windowNamed(name) {
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${name}$`]);
    return stdout.split("\n").filter(Boolean)[0] ?? null;
  } catch {
    return null;
  }
}

/** The whole X screen as RGBA pixels. */
async function grabScreen() {
  const { stdout } = await run("import", ["-window", "root", "png:-"], {
    encoding: "buffer",
    maxBuffer: 64 * 1024 * 1024,
  });
  const image = await loadImage(stdout);
  const canvas = createCanvas(image.width, image.height);
  const context = canvas.getContext("2d");
  context.drawImage(image, 0, 0);
  return context.getImageData(0, 0, image.width, image.height);
}

/**
 * Counts 16 × 16 blocks that are light all over (a theme's window before the page paints) and
 * blocks of the splash colour. The bare X root has no light block; the splash's letters are
 * thinner than a block.
 */
function blocks({ data, width, height }) {
  let light = 0;
  let splash = 0;
  for (let by = 0; by + 16 <= height; by += 16) {
    for (let bx = 0; bx + 16 <= width; bx += 16) {
      let allLight = true;
      let allSplash = true;
      for (let y = by; y < by + 16 && (allLight || allSplash); y += 1) {
        for (let x = bx; x < bx + 16; x += 1) {
          const i = (y * width + x) * 4;
          const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
          if (r < 200 || g < 200 || b < 200) allLight = false;
          // #14162b, which the screen grab gives a little darker (about 12, 14, 39).
          if (Math.abs(r - 0x10) > 8 || Math.abs(g - 0x12) > 8 || Math.abs(b - 0x27) > 8) {
            allSplash = false;
          }
        }
      }
      if (allLight) light += 1;
      if (allSplash) splash += 1;
    }
  }
  return { light, splash };
}

export const tests = [
  {
    name: "a damaged progress file gets the clear screen and stays untouched until a new file is asked for",
    run: () =>
      withFreshFolders(
        ({ dirs }) => {
          mkdirSync(configOf(dirs), { recursive: true });
          writeFileSync(
            join(configOf(dirs), "ndb-tovalune.db"),
            "SQLite format 3\0".padEnd(4096, "\u00a5"),
          );
        },
        async ({ dirs, env }) => {
          const file = join(configOf(dirs), "ndb-tovalune.db");
          const before = readFileSync(file);
          const app = await launch(env);
          try {
            const { browser } = app;
            await waitFor("the store screen", screenIs(browser, "store-problem"), 15000);
            await waitFor("the splash to go", () =>
              browser.execute(() => document.getElementById("splash") === null),
            );
            const shown = await browser.execute(() => ({
              heading: document.querySelector("h1")?.textContent,
              focused: document.activeElement?.tagName,
              reason: document.querySelector("[data-reason]")?.textContent,
              map: document.querySelector('[data-screen="map"]') !== null,
            }));
            assert.equal(shown.heading, "Tovalune can not read your progress on this computer");
            assert.equal(shown.focused, "H1");
            assert.match(shown.reason, /not a database|malformed|damaged/);
            assert.equal(shown.map, false, "no empty map behind it");
            await sleep(500); // the splash's fade out
            await screenshot(browser, "store-problem");
            assert.ok(readFileSync(file).equals(before), "the file is unchanged");

            // A new file: the old one moves aside, unchanged, and the app starts on the map.
            await browser.execute(() =>
              [...document.querySelectorAll("button")]
                .find((b) => b.textContent === "Start with a new file")
                .click(),
            );
            await waitFor("the map", screenIs(browser, "map"), 15000);
            const aside = readdirSync(configOf(dirs)).filter((n) =>
              /^ndb-tovalune-unread-\d{8}T\d{6}Z\.db$/.test(n),
            );
            assert.equal(aside.length, 1, `one file moved aside: ${readdirSync(configOf(dirs))}`);
            assert.ok(readFileSync(join(configOf(dirs), aside[0])).equals(before));
            assert.ok(existsSync(file), "a new file in its place");
            assert.ok(!readFileSync(file).equals(before));
          } finally {
            await app.close();
          }
        },
      ),
  },
  {
    name: "a configuration folder that is not UTF-8 and can not be made gives the screen, not a crash",
    run: () =>
      withFreshFolders(
        ({ dirs }) => {
          // Environment values from here are UTF-8 text, so a small wrapper sets the raw byte.
          // sysfs refuses the folder even to root.
          writeFileSync(
            join(dirs.base, "tovalune-odd-config"),
            `#!/bin/sh\nXDG_CONFIG_HOME="$(printf '/sys/tovalune-\\377')" exec '${binary}' "$@"\n`,
            { mode: 0o755 },
          );
        },
        async ({ dirs, env }) => {
          const app = await launch(env, {
            binary: join(dirs.base, "tovalune-odd-config"),
            args: ["--automation"],
          });
          try {
            const { browser } = app;
            await waitFor("the store screen", screenIs(browser, "store-problem"), 15000);
            const reason = await browser.execute(
              () => document.querySelector("[data-reason]")?.textContent,
            );
            // The byte arrives as U+FFFD; the file system's own text is kept.
            assert.match(reason, /\/sys\/tovalune-\ufffd/);
            assert.match(reason, /Operation not permitted/);
            assert.deepEqual(await invoke(browser, "auth_mode"), { ok: true, value: "native" });
          } finally {
            await app.close();
          }
        },
      ),
  },
  {
    name: "window.open from a click reaches the opener; hidden characters and long addresses are refused",
    run: () =>
      withFreshFolders(
        () => undefined,
        async ({ dirs, env }) => {
          const opened = installRecordingOpener(dirs);
          const app = await launch(env);
          try {
            const { browser } = app;
            await waitFor("the bridge", () =>
              browser.execute(() => typeof window.tovaluneShell === "object"),
            );
            await browser.execute(() => {
              const button = document.createElement("button");
              Object.assign(button, { id: "e2e-open", textContent: "open" });
              Object.assign(button.style, { position: "fixed", left: "40px", top: "120px" });
              button.style.zIndex = "5000";
              button.addEventListener("click", () =>
                window.open("https://zarvo.in/tovalune/privacy?from=window-open"),
              );
              document.body.append(button);
            });
            await (await browser.$("#e2e-open")).click();
            await waitFor("the address at the opener", async () => opened().length > 0);
            assert.deepEqual(opened(), ["https://zarvo.in/tovalune/privacy?from=window-open"]);
            assert.equal(await browser.getUrl(), "tovalune-app://app/index.html");

            const refusals = await browser.executeAsync((done) => {
              const urls = [
                "https://zarvo.in/\u202egpj.exe",
                "https://zarvo.in/\u0085",
                `https://zarvo.in/${"a".repeat(5_000_000)}`,
              ];
              Promise.all(
                urls.map((u) =>
                  window.tovaluneShell.openUrl(u).then(
                    () => "opened",
                    (e) => e.message,
                  ),
                ),
              ).then(done);
            });
            assert.match(refusals[0], /^opener: only http, https, mailto and tel addresses/);
            assert.match(refusals[1], /^opener: only http, https, mailto and tel addresses/);
            assert.equal(refusals[2], "opener: the address is longer than 4096 bytes");
            await sleep(300);
            assert.equal(opened().length, 1, "nothing more was opened");

            // A bridge message far too deep is refused, and the shell still answers.
            // Posted raw, as a page's own script could, since JSON.stringify can not nest so deep.
            const deep = await browser.executeAsync((done) => {
              const channel = window.webkit.messageHandlers.tovalune;
              channel
                .postMessage(JSON.stringify({ kind: "hello" }))
                .then((hello) => {
                  const page = JSON.parse(hello).ok;
                  const nested = "[".repeat(140000) + "]".repeat(140000);
                  return channel.postMessage(
                    `{"kind":"invoke","command":"nope","page":${page},"args":${nested}}`,
                  );
                })
                .then(
                  (reply) => done(JSON.parse(reply).error),
                  (e) => done(String(e)),
                );
            });
            assert.equal(deep, "shell: bridge message nested deeper than 64 levels");
            assert.deepEqual(await invoke(browser, "auth_mode"), { ok: true, value: "native" });
            assert.equal(await browser.execute(() => document.title), "Tovalune");
          } finally {
            await app.close();
          }
        },
      ),
  },
  {
    name: "the window shows the splash colour, never a white window, from its first frame",
    run: () =>
      withFreshFolders(
        () => undefined,
        async ({ env }) => {
          const app = spawn(binary, [], { env, stdio: "ignore" });
          const frames = [];
          try {
            // From the launch until the window has been seen for a while (a loaded machine may
            // take long to map it).
            const started = Date.now();
            let seenAt = null;
            while (
              Date.now() - started < 30000 &&
              (seenAt === null || Date.now() - seenAt < 2000)
            ) {
              const frame = blocks(await grabScreen());
              frames.push(frame);
              if (seenAt === null && frame.splash > 500) seenAt = Date.now();
            }
          } finally {
            // Its web processes write into the cache folder until they end.
            const helpers = await childrenOf(app.pid);
            app.kill("SIGTERM");
            await exitOf(app, 10000);
            await processesEnded(helpers);
          }
          const shown = frames.filter((f) => f.splash > 500);
          assert.ok(shown.length > 0, `the window was seen (${JSON.stringify(frames)})`);
          const white = frames.filter((f) => f.light > 20);
          assert.deepEqual(white, [], `light frames among ${frames.length}`);
        },
      ),
  },
  {
    name: "a launch beside an instance that does not answer says so at once and exits 1",
    run: () =>
      withFreshFolders(
        () => undefined,
        async ({ env }) => {
          const first = spawn(binary, [], { env, stdio: "ignore" });
          try {
            await waitFor(
              "the first window",
              async () => (await visibleWindows()).length > 0,
              20000,
            );
            process.kill(first.pid, "SIGSTOP");
            const started = Date.now();
            const second = spawn(binary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
            let stderr = "";
            second.stderr.on("data", (chunk) => (stderr += chunk));
            const dialog = await waitFor(
              "the dialog",
              () => windowNamed("Tovalune is not answering"),
              15000,
            );
            assert.ok(Date.now() - started < 10000, "shown long before the bus's 25 s");
            await sleep(300);
            await screenshotScreen("instance-not-answering");
            await run("wmctrl", ["-i", "-c", `0x${Number(dialog).toString(16)}`]);
            assert.equal(await exitOf(second, 10000), 1, "the second launch exits 1");
            assert.match(stderr, /already running but does not answer/);
          } finally {
            try {
              process.kill(first.pid, "SIGCONT");
            } catch {
              // already gone
            }
            first.kill("SIGTERM");
            await exitOf(first, 10000);
          }
        },
      ),
  },
];
