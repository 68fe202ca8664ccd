// Starts the real shell (`tovalune --automation`) under WebKitWebDriver with fresh per-run
// configuration and cache directories, and gives suites a few helpers around it.
import { execFile, spawn } from "node:child_process";
import {
  chmodSync,
  closeSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { connect } from "node:net";
import { freePort } from "../free-port.mjs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { remote } from "webdriverio";

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, "../..");
export const binary = process.env.TOVALUNE_BIN ?? join(root, "build/cmake/native/tovalune");
export const screenshotDir = join(here, "screenshots");
export const run = promisify(execFile);
export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Throws `message` unless the condition holds. */
export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// Objects come back from the driver with their keys in any order, so keys are sorted first.
const canonical = (value) =>
  JSON.stringify(value, (_key, v) =>
    v && typeof v === "object" && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : 1)))
      : v,
  );

/** Throws, naming `what` and both values, unless the two are equal as JSON (keys in any order). */
export function assertEqual(actual, expected, what) {
  const a = canonical(actual);
  const e = canonical(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

/** Fresh XDG directories for one run, so a learner's data is never touched. */
export function freshEnv() {
  const base = mkdtempSync(join(tmpdir(), "tovalune-e2e-"));
  const dirs = {
    base,
    config: join(base, "config"),
    cache: join(base, "cache"),
    data: join(base, "data"),
  };
  for (const dir of [dirs.config, dirs.cache, dirs.data]) mkdirSync(dir, { recursive: true });
  const env = {
    ...process.env,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_DATA_HOME: dirs.data,
  };
  return { dirs, env };
}

// A default handler for http(s) addresses that only writes them down (a test stand-in for the
// learner's browser), found by GIO through the run's own XDG directories.
export function installRecordingOpener(dirs) {
  const opened = join(dirs.base, "opened.txt");
  const script = join(dirs.base, "record-open");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  installUrlHandler(dirs, "recording-opener-stand-in", "Recording opener (test stand-in)", script);
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
}

/**
 * Makes `command` (run with the address as its one argument) the http and https handler of a
 * run's own XDG directories: a desktop entry `id` named `name` and the run's mimeapps.list.
 */
export function installUrlHandler(dirs, id, name, command) {
  mkdirSync(join(dirs.data, "applications"), { recursive: true });
  writeFileSync(
    join(dirs.data, "applications", `${id}.desktop`),
    `[Desktop Entry]\nType=Application\nName=${name}\n` +
      `Exec=${command} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(dirs.config, "mimeapps.list"),
    `[Default Applications]\nx-scheme-handler/http=${id}.desktop\n` +
      `x-scheme-handler/https=${id}.desktop\n`,
  );
}

/** The processes a process started: for the app, its web and network processes. */
export async function childrenOf(pid) {
  try {
    const { stdout } = await run("pgrep", ["-P", String(pid)]);
    return stdout.split("\n").filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

/** Waits until none of the processes runs. */
export const processesEnded = (pids, timeoutMs = 10000) =>
  waitFor("the processes to exit", () => !pids.some(running), timeoutMs);

/** Whether a process still runs; a zombie (which nothing here reaps) has ended. */
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat[stat.lastIndexOf(")") + 2] !== "Z";
  } catch {
    return false;
  }
}

/** Browser options for the app pointed at an API of the test's own (`--api-url`). */
export const serverBinary = join(root, "build/cmake/server/tovalune-server");

/** Whether something listens on a loopback port. */
const listening = (port) => () =>
  new Promise((done) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("error", () => done(false));
  });

/**
 * The real local server on a free port of its own with a fresh data folder (`args` added to its
 * flags); point the app at `url` with appWithApi, so nothing depends on the default address.
 */
export async function startApiServer(args = []) {
  const port = await freePort();
  const data = mkdtempSync(join(tmpdir(), "tovalune-e2e-server-"));
  const child = spawn(serverBinary, ["--listen", `127.0.0.1:${port}`, "--data", data, ...args], {
    stdio: "ignore",
  });
  await waitFor("the local server", listening(port), 15000);
  return {
    url: `http://127.0.0.1:${port}`,
    async stop() {
      child.kill("SIGTERM");
      await new Promise((done) => child.once("exit", done));
      rmSync(data, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

export const appWithApi = (apiUrl) => ({ binary, args: ["--automation", `--api-url=${apiUrl}`] });

// Every app started by launch() in this run, with its standard error's file.
const launchedApps = [];

/**
 * Starts WebKitWebDriver and a session on the app (or another WebKitGTK browser, for benchmark
 * references); returns the running app.
 */
export async function launch(env, browserOptions = { binary, args: ["--automation"] }) {
  const port = await freePort();
  // The driver's standard error, which the app it starts inherits: the runner shows its end when
  // a test fails, so a crash or a warning of the app is seen rather than guessed at.
  const logDir = mkdtempSync(join(process.env.TOVALUNE_TEST_SESSION ?? tmpdir(), "app-log-"));
  const logPath = join(logDir, "stderr.txt");
  const logFd = openSync(logPath, "w");
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    stdio: ["ignore", "ignore", logFd],
  });
  closeSync(logFd);
  const launched = { logPath, driver, exit: null };
  driver.on("exit", (code, signal) => (launched.exit = signal ?? code));
  launchedApps.push(launched);
  for (let i = 0; i < 100; i += 1) {
    try {
      await fetch(`http://127.0.0.1:${port}/status`);
      break;
    } catch {
      await sleep(50);
    }
  }
  const browser = await remote({
    hostname: "127.0.0.1",
    port,
    path: "/",
    // A failed command throws to the test, which the runner reports; the client adds nothing.
    logLevel: "silent",
    // No silent second try: the client would send a failed command again (a script that wrote
    // once writes twice) and report the second attempt's error instead of the first.
    connectionRetryCount: 0,
    capabilities: {
      "webkitgtk:browserOptions": browserOptions,
    },
  });
  const [appPid] = await childrenOf(driver.pid);
  launched.appPid = appPid;
  let closed = false;
  return {
    browser,
    appPid,
    /**
     * Ends the session and the app; returns once the app and its web processes have exited. A
     * second call does nothing, as the driver it would ask is gone.
     */
    async close() {
      if (closed) return;
      closed = true;
      // The web and network processes outlive the app for a moment and still write into the
      // run's directories; they are known only while the app is their parent.
      const helpers = appPid ? await childrenOf(appPid) : [];
      await browser.deleteSession().catch(() => {});
      for (const pid of [appPid, driver.pid]) {
        try {
          if (pid) process.kill(pid, "SIGTERM");
        } catch {
          // already gone
        }
      }
      const pids = [appPid, ...helpers].filter(Boolean);
      try {
        await processesEnded(pids);
      } catch (err) {
        // A web process whose main thread hangs never hears that its app is gone: where it
        // waits is told, then it is ended, so no stuck process outlives the test, which fails.
        const stuck = pids.filter(running);
        const stacks = [];
        for (const pid of stuck) {
          stacks.push(await stackReport(pid, `process ${pid}`, "thread apply all bt 40", telling));
        }
        for (const pid of pids) {
          try {
            process.kill(pid, "SIGKILL");
          } catch {
            // already gone
          }
        }
        throw new Error(`${err.message}\n      ${stacks.join("\n      ")}`, { cause: err });
      }
    },
  };
}

/**
 * What the apps started since `mark` (a count from appsLaunched()) wrote to standard error, the
 * last `lines` lines of each, with whether the app had ended: for the runner's failure report.
 */
export function appLogsSince(mark, lines = 40) {
  return launchedApps.slice(mark).map(({ logPath, driver, exit, appPid }, i) => {
    let text = "";
    try {
      text = readFileSync(logPath, "utf8");
    } catch {
      text = "(its log is gone)";
    }
    const tail = text.split("\n").filter(Boolean).slice(-lines).join("\n      | ");
    const driverState = exit !== null ? `ended (${exit})` : running(driver.pid) ? "runs" : "ended";
    const appState = !appPid ? "never started" : running(appPid) ? "runs" : "ended";
    return `app ${mark + i + 1} (app ${appState}, driver ${driverState}):\n      | ${tail || "(nothing)"}`;
  });
}
export const appsLaunched = () => launchedApps.length;

/** A process's threads through gdb (`which`: e.g. "thread apply all bt 40"), each its heading and frames. */
async function threadsOf(pid, which) {
  const { stdout } = await run("gdb", ["-batch", "-nx", "-p", String(pid), "-ex", which], {
    timeout: 30000,
  });
  const threads = [];
  for (const line of stdout.split("\n")) {
    if (line.startsWith("Thread ")) threads.push([line]);
    else if (line.startsWith("#") && threads.length) threads.at(-1).push(line);
  }
  return threads;
}

// The threads that tell why a web process waits: gdb's thread 1 is the main thread; the others
// shown are those that wait on it or run media.
const telling = (thread) =>
  thread[0].startsWith("Thread 1 ") ||
  thread.some((f) => f.includes("callOnMainThreadAndWait") || f.includes("libgst"));

/** A labelled stack of the process for a failure report, or why there is none. */
async function stackReport(pid, label, which, keep = () => true) {
  try {
    const shown = (await threadsOf(pid, which)).filter(keep).flat();
    return `${label}:\n      | ${shown.join("\n      | ")}`;
  } catch (err) {
    return `${label}: no stack (${String(err?.message ?? err).split("\n")[0]})`;
  }
}

/**
 * Where every app started since `mark` that still runs waits, through gdb: its main thread, and
 * in its web processes the main thread and every thread that waits on it or runs media. A test
 * that failed on an app that stopped answering shows why.
 */
export async function appStacksSince(mark) {
  const stacks = [];
  for (const { appPid } of launchedApps.slice(mark)) {
    if (!appPid || !running(appPid)) continue;
    stacks.push(await stackReport(appPid, `app ${appPid}, main thread`, "thread apply 1 bt 24"));
    // The page's own process runs the scripts a command waits on.
    for (const child of await childrenOf(appPid)) {
      let name = "";
      try {
        name = readFileSync(`/proc/${child}/comm`, "utf8").trim();
      } catch {
        continue;
      }
      if (name.startsWith("WebKitWebProces")) {
        const label = `web process ${child} of app ${appPid}`;
        stacks.push(await stackReport(child, label, "thread apply all bt 40", telling));
      }
    }
  }
  return stacks;
}

/** Calls a shell command from the page: {ok, value} or {ok: false, message, isError}. */
export async function invoke(browser, command, args) {
  return browser.executeAsync(
    (name, params, done) => {
      window.tovaluneShell.invoke(name, params ?? undefined).then(
        (value) => done({ ok: true, value }),
        (err) =>
          done({ ok: false, message: String(err?.message ?? err), isError: err instanceof Error }),
      );
    },
    command,
    args ?? null,
  );
}

/** X11 ids of the visible windows titled "Tovalune". */
export async function visibleWindows() {
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Tovalune$"]);
    return stdout.split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

export async function waitFor(what, check, timeoutMs = 5000) {
  const start = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

/** A check for waitFor: whether the page shows the screen named `name` (its data-screen). */
export const screenIs = (browser, name) => () =>
  browser.execute((n) => document.querySelector(`[data-screen="${n}"]`) !== null, name);

export async function screenshot(browser, name) {
  mkdirSync(screenshotDir, { recursive: true });
  await browser.saveScreenshot(join(screenshotDir, `${name}.png`));
}

/** The whole X screen, window frame and buttons included. */
export async function screenshotScreen(name) {
  mkdirSync(screenshotDir, { recursive: true });
  await run("import", ["-window", "root", join(screenshotDir, `${name}.png`)]);
}

/**
 * Passes a fresh profile's first-run sheets the quickest way: no voice for now, the device's
 * country, the figure as it is. Suites that test something else start from the map this way.
 */
export async function skipWelcome(browser) {
  const press = (label) =>
    browser.execute((wanted) => {
      const b = [...document.querySelectorAll('[role="dialog"] button')].find((x) =>
        x.textContent.trim().startsWith(wanted),
      );
      b?.click();
      return Boolean(b);
    }, label);
  await waitFor("the voice sheet", () => press("Not now"), 20000);
  await waitFor("the country sheet", () => press("Automatic"), 10000);
  await waitFor("the figure sheet", () => press("Start"), 10000);
  await waitFor(
    "the sheets to close",
    () => browser.execute(() => document.querySelector('[role="dialog"]') === null),
    10000,
  );
}
