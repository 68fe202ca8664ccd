// The shell itself: window, packaged pages, policy, bridge, events, links, close and reopen, quit.
import { spawn } from "node:child_process";
import {
  assert,
  assertEqual,
  binary,
  freshEnv,
  installRecordingOpener,
  invoke,
  launch,
  run,
  screenIs,
  screenshot,
  screenshotScreen,
  skipWelcome,
  sleep,
  visibleWindows,
  waitFor,
} from "./harness.mjs";

/** Waits for a process to end; resolves its exit code (null when it had to be killed). */
function exitOf(child, timeoutMs) {
  return new Promise((done) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      done(null);
    }, timeoutMs);
    child.on("exit", (code) => {
      clearTimeout(timer);
      done(code);
    });
  });
}

export async function setup() {
  const { dirs, env } = freshEnv();
  const opened = installRecordingOpener(dirs);
  const app = await launch(env);
  // The first run's sheets would make the page behind them inert.
  await waitFor("the map", screenIs(app.browser, "map"), 15000);
  await skipWelcome(app.browser);
  return { dirs, env, opened, app, browser: app.browser };
}

export async function teardown(ctx) {
  await ctx.app.close();
}

export const tests = [
  {
    name: "the main window is titled Tovalune and shows the map once the splash is gone",
    async run({ browser }) {
      assertEqual(await browser.getTitle(), "Tovalune", "title");
      assertEqual(await browser.getUrl(), "tovalune-app://app/index.html", "page");
      await waitFor("the splash to go", async () =>
        browser.execute(() => document.getElementById("splash") === null),
      );
      await waitFor("the map placeholder", screenIs(browser, "map"));
      await screenshot(browser, "map");
      await sleep(500);
      await screenshotScreen("screen-map");
      assertEqual(await browser.execute(() => window.tovaluneShell.label), "main", "label");
    },
  },
  {
    name: "auth_mode replies native through the bridge",
    async run({ browser }) {
      assertEqual(await invoke(browser, "auth_mode"), { ok: true, value: "native" }, "reply");
    },
  },
  {
    name: "unknown commands and malformed arguments are rejected with the shell's text",
    async run({ browser }) {
      const cases = [
        ["no_such_command", {}, 'shell: unknown command "no_such_command"'],
        ["ndb_open", { name: 5 }, 'shell: ndb_open: argument "name" must be a string'],
        ["ndb_open", {}, 'shell: ndb_open: missing argument "name"'],
        [
          "auth_session",
          { url: "https://a.b/", port: 70000 },
          'shell: auth_session: argument "port" must be an integer from 0 to 65535',
        ],
        ["auth_mode", { extra: true }, "shell: auth_mode takes no arguments"],
      ];
      for (const [command, args, text] of cases) {
        const reply = await invoke(browser, command, args);
        assertEqual(reply, { ok: false, message: text, isError: true }, command);
      }
    },
  },
  {
    name: "a bytes reply reaches the page as an ArrayBuffer",
    async run({ browser }) {
      const got = await browser.executeAsync(async (done) => {
        const shell = window.tovaluneShell;
        await shell.invoke("audio_cache_put", { key: "e2e-bytes", audio: "AAEC/4A=" });
        const hit = await shell.invoke("audio_cache_get", { key: "e2e-bytes" });
        const miss = await shell.invoke("audio_cache_get", { key: "e2e-nothing" });
        done({
          hitType: Object.prototype.toString.call(hit),
          hit: [...new Uint8Array(hit)],
          missType: Object.prototype.toString.call(miss),
          missLength: miss.byteLength,
        });
      });
      assertEqual(
        got,
        {
          hitType: "[object ArrayBuffer]",
          hit: [0, 1, 2, 255, 128],
          missType: "[object ArrayBuffer]",
          missLength: 0,
        },
        "replies",
      );
    },
  },
  {
    name: "a navigate event emitted by a page switches the route",
    async run({ browser }) {
      await browser.execute(() => window.tovaluneShell.emit("navigate", "review"));
      await waitFor("the review screen", screenIs(browser, "review"));
      await screenshot(browser, "review");
      await browser.execute(() => window.tovaluneShell.emitTo("main", "navigate", "map"));
      await waitFor("the map screen again", screenIs(browser, "map"));
      const reply = await browser.executeAsync((done) =>
        window.tovaluneShell.emitTo("nowhere", "navigate", "map").then(
          () => done("resolved"),
          (e) => done(e.message),
        ),
      );
      assertEqual(reply, 'shell: no window labelled "nowhere"', "unknown label");
    },
  },
  {
    name: "listen delivers payloads until its unlisten function is called",
    async run({ browser }) {
      const got = await browser.executeAsync(async (done) => {
        const seen = [];
        const unlisten = window.tovaluneShell.listen("e2e-ping", (p) => seen.push(p));
        await window.tovaluneShell.emit("e2e-ping", { n: 1 });
        await new Promise((r) => setTimeout(r, 100));
        unlisten();
        await window.tovaluneShell.emit("e2e-ping", { n: 2 });
        await new Promise((r) => setTimeout(r, 100));
        done(seen);
      });
      assertEqual(got, [{ n: 1 }], "payloads seen");
    },
  },
  {
    name: "toggleMaximize maximises the main window and restores it",
    async run({ browser }) {
      const [main] = await visibleWindows();
      const maximised = async () =>
        (await run("xprop", ["-id", main, "_NET_WM_STATE"])).stdout.includes("MAXIMIZED_VERT");
      assertEqual(await maximised(), false, "maximised at start");
      await browser.execute(() => window.tovaluneShell.toggleMaximize());
      await waitFor("the window to maximise", maximised);
      await browser.execute(() => window.tovaluneShell.toggleMaximize());
      await waitFor("the window to restore", async () => !(await maximised()));
    },
  },
  {
    name: "inline code runs only with the load's nonce; blob scripts run",
    async run({ browser }) {
      const result = await browser.executeAsync((done) => {
        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) =>
          violations.push(e.violatedDirective),
        );
        const nonce = document.querySelector("style")?.nonce ?? "";
        const inline = document.createElement("script");
        inline.textContent = "window.__e2eInline = true;";
        document.body.append(inline);
        const probe = document.createElement("div");
        probe.id = "e2e-style-probe";
        document.body.append(probe);
        const style = (css, withNonce) => {
          const el = document.createElement("style");
          if (withNonce) el.nonce = nonce;
          el.textContent = css;
          document.head.append(el);
        };
        style("#e2e-style-probe { width: 17px; }", false);
        style("#e2e-style-probe { height: 23px; }", true);
        const blob = document.createElement("script");
        blob.src = URL.createObjectURL(new Blob(["window.__e2eBlob = true;"]));
        blob.onerror = blob.onload = () => {
          const { width, height } = getComputedStyle(probe);
          probe.remove();
          done({
            nonce,
            inline: window.__e2eInline === true,
            blob: window.__e2eBlob === true,
            width,
            height,
            violations,
          });
        };
        document.body.append(blob);
      });
      assert(/^[A-Za-z0-9_-]{16,}$/.test(result.nonce), `style nonce ${result.nonce}`);
      assertEqual(result.inline, false, "inline script without a nonce ran");
      assertEqual(result.height, "23px", "style with the nonce applied");
      assert(result.width !== "17px", "style without the nonce applied");
      assertEqual(result.blob, true, "blob script ran");
      assert(result.violations.includes("script-src-elem"), `violations ${result.violations}`);
    },
  },
  {
    name: "every load of the page gets a fresh nonce",
    async run({ browser }) {
      const nonce = () => browser.execute(() => document.querySelector("style")?.nonce ?? "");
      const first = await nonce();
      await browser.refresh();
      await waitFor("the map after reload", screenIs(browser, "map"));
      const second = await nonce();
      assert(first && second && first !== second, `nonces ${first} / ${second}`);
    },
  },
  {
    name: "after a reload the shell refuses messages stamped with the replaced page's number",
    async run({ browser }) {
      // Raw messages, as the injected script posts them: a hello gives the load's number.
      // (The reply goes back as text: the driver takes an object with an "error" key for its own.)
      const post = async (message) =>
        JSON.parse(
          await browser.executeAsync(async (m, done) => {
            done(await window.webkit.messageHandlers.tovalune.postMessage(JSON.stringify(m)));
          }, message),
        );
      const mode = (page) => post({ kind: "invoke", command: "auth_mode", page });
      const before = (await post({ kind: "hello" })).ok;
      assertEqual(await mode(before), { ok: "native" }, "the current page's message");
      await browser.refresh();
      await waitFor("the map after reload", screenIs(browser, "map"));
      const after = (await post({ kind: "hello" })).ok;
      assert(after > before, `page numbers ${before} then ${after}`);
      assertEqual(await mode(after), { ok: "native" }, "the new page's message");
      const refused = {
        error: "shell: this page has been replaced; its message was not acted on",
      };
      assertEqual(await mode(before), refused, "the replaced page's message");
      // Not even an event goes out for it.
      const heard = await browser.executeAsync(async (page, done) => {
        let got = false;
        const stop = window.tovaluneShell.listen("e2e-stale", () => (got = true));
        await window.webkit.messageHandlers.tovalune.postMessage(
          JSON.stringify({ kind: "emit", event: "e2e-stale", payload: 1, page }),
        );
        setTimeout(() => {
          stop();
          done(got);
        }, 300);
      }, before);
      assert(heard === false, "an event of the replaced page was delivered");
      // The bridge object itself stamps its messages with the current number.
      assertEqual(await invoke(browser, "auth_mode"), { ok: true, value: "native" }, "invoke");
    },
  },
  {
    name: "a new-window link opens in the default handler and the page stays; a handled click does not",
    async run({ browser, opened }) {
      await browser.execute(() => {
        const make = (id, href, handled) => {
          const a = document.createElement("a");
          Object.assign(a, { id, href, target: "_blank", textContent: id });
          Object.assign(a.style, {
            position: "fixed",
            left: "40px",
            zIndex: "5000",
            font: "20px sans-serif",
            color: "#fff",
          });
          a.style.top = handled ? "160px" : "120px";
          if (handled) a.addEventListener("click", (e) => e.preventDefault());
          document.body.append(a);
        };
        make("e2e-link", "https://zarvo.in/tovalune/privacy?from=e2e", false);
        make("e2e-handled", "https://zarvo.in/handled-by-page", true);
      });
      await (await browser.$("#e2e-handled")).click();
      await (await browser.$("#e2e-link")).click();
      await waitFor("the address at the opener", async () => opened().length > 0);
      await sleep(300);
      assertEqual(opened(), ["https://zarvo.in/tovalune/privacy?from=e2e"], "opened addresses");
      assertEqual(await browser.getUrl(), "tovalune-app://app/index.html", "page");
      await browser.execute(() =>
        document.querySelectorAll("[id^=e2e-]").forEach((a) => a.remove()),
      );
    },
  },
  {
    name: "closing the main window hides it; a second launch shows the same page again",
    async run({ browser, env }) {
      const marker = `m${Math.random()}`;
      await browser.execute((m) => {
        window.__e2eMarker = m;
      }, marker);
      const [main] = await waitFor("the visible main window", async () => {
        const ids = await visibleWindows();
        return ids.length === 1 ? ids : null;
      });
      const { stdout } = await run("xdotool", ["search", "--name", "^Tovalune$"]);
      assertEqual(stdout.split("\n").filter(Boolean).length, 2, "main and panel windows");
      await run("wmctrl", ["-i", "-c", main]);
      await waitFor("the main window to hide", async () => (await visibleWindows()).length === 0);
      assertEqual(
        await browser.execute(() => document.visibilityState),
        "hidden",
        "page visibility",
      );

      const second = spawn(binary, [], { env, stdio: "ignore" });
      assertEqual(await exitOf(second, 10000), 0, "second launch exit status");
      await waitFor(
        "the main window to come back",
        async () => (await visibleWindows()).length === 1,
      );
      assertEqual(await browser.execute(() => window.__e2eMarker), marker, "page state");
      await waitFor(
        "the page to be visible",
        async () => (await browser.execute(() => document.visibilityState)) === "visible",
      );
      await sleep(500);
      await screenshotScreen("screen-reopened");
    },
  },
  {
    name: "Ctrl+Q in the main window quits with status 0",
    async run(ctx) {
      await ctx.app.close();
      const app = spawn(binary, [], { env: ctx.env, stdio: "ignore" });
      const exited = exitOf(app, 15000);
      try {
        const [main] = await waitFor(
          "the main window",
          async () => {
            const ids = await visibleWindows();
            return ids.length === 1 ? ids : null;
          },
          10000,
        );
        await sleep(500);
        await run("xdotool", ["windowactivate", "--sync", main]);
        await run("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
        assertEqual(await exited, 0, "exit status");
      } finally {
        // An app left running would own the single-instance name, and the next suite's launch
        // would only hand it an activation and exit.
        if (app.exitCode === null && app.signalCode === null) app.kill("SIGKILL");
        await exited;
      }
    },
  },
];
