// The native end-to-end run: every suite file e2e/native/*.e2e.mjs (exporting `tests`, a list of
// {name, run(ctx)} with optional setup/teardown, or a plain script that throws on failure) against the real `tovalune --automation` under WebKitWebDriver. Run it under
// scripts/with-display.sh. Prints "N passed, N failed" and exits non-zero on any failure.
import { spawn } from "node:child_process";
import { closeSync, existsSync, mkdtempSync, openSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { appLogsSince, appStacksSince, appsLaunched, binary, run, sleep } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));

if (!process.env.DISPLAY) {
  console.error("e2e/native: no DISPLAY; run it under scripts/with-display.sh");
  process.exit(2);
}
if (!existsSync(binary)) {
  console.error(`e2e/native: ${binary} is missing; run make build first`);
  process.exit(2);
}

// A window manager, so that closing, focusing, maximising and un-minimising go through the usual
// requests. A loaded machine can take seconds to bring it up, and without one those tests fail
// for the wrong reason, so the run waits for it and stops with its log when it never answers.
const hasWindowManager = () =>
  run("wmctrl", ["-m"]).then(
    () => true,
    () => false,
  );
let wm = null;
// Set while the tests run, so that a window manager dying under them is said.
let watching = false;
/** Whether the display lets a client in, for the report of a window manager that did not start. */
const displayAnswers = () =>
  run("xdpyinfo", []).then(
    () => "the display answers",
    (err) => `the display does not answer (${String(err?.message ?? err).split("\n")[0]})`,
  );
if (!(await hasWindowManager())) {
  // In the test session's folder, which scripts/with-display.sh removes afterwards.
  const logDir = process.env.TOVALUNE_TEST_SESSION ?? mkdtempSync(join(tmpdir(), "tovalune-wm-"));
  const wmLog = join(logDir, "openbox.log");
  // A window manager that ends at once is started again (seen rarely on a loaded machine, with
  // "Failed to open the display"); the third failure stops the run with what it said.
  for (let attempt = 1; ; attempt += 1) {
    const logFd = openSync(wmLog, "w");
    wm = spawn("openbox", ["--sm-disable"], { stdio: ["ignore", logFd, logFd] });
    closeSync(logFd);
    let exited = null;
    wm.on("exit", (code, signal) => {
      exited = signal ?? code;
      if (watching)
        console.error(`e2e/native: the window manager exited (${exited}) during the run`);
    });
    const deadline = Date.now() + 30000;
    while (!(await hasWindowManager()) && exited === null && Date.now() <= deadline) {
      await sleep(100);
    }
    if (exited === null && (await hasWindowManager())) break;
    const why = exited !== null ? `exited (${exited})` : "did not answer within 30 s";
    const said = `${readFileSync(wmLog, "utf8")}${await displayAnswers()}`;
    wm.kill();
    if (attempt === 3) {
      console.error(`e2e/native: the window manager ${why}:\n${said}`);
      process.exit(2);
    }
    console.error(`e2e/native: the window manager ${why}, starting it again:\n${said}`);
    await sleep(500);
  }
  watching = true;
}

// An argument picks the suites whose file name contains it ("lesson" runs lesson.e2e.mjs).
const only = process.argv[2];
let passed = 0;
let failed = 0;
// The apps a suite started, so a failure shows what they wrote to standard error.
let suiteMark = 0;
const fail = async (what, err) => {
  failed += 1;
  console.log(`FAIL  ${what}\n      ${String(err?.stack ?? err)}`);
  for (const log of appLogsSince(suiteMark)) console.log(`      ${log}`);
  // A command that timed out means an app stopped answering: where its main thread waits.
  if (/timed out/i.test(String(err?.message ?? err))) {
    for (const stack of await appStacksSince(suiteMark)) console.log(`      ${stack}`);
  }
};
const files = readdirSync(here)
  .filter((f) => f.endsWith(".e2e.mjs") && (!only || f.includes(only)))
  .sort();
for (const file of files) {
  // A suite file either exports `tests` or is one script that throws on failure.
  let suite;
  const start = Date.now();
  suiteMark = appsLaunched();
  try {
    suite = await import(pathToFileURL(join(here, file)).href);
  } catch (err) {
    await fail(file, err);
    continue;
  }
  if (!Array.isArray(suite.tests)) {
    passed += 1;
    console.log(`ok    ${file} (${Date.now() - start} ms)`);
    continue;
  }
  // A failing setup or teardown counts as a failure of the suite and the run goes on.
  let ctx;
  try {
    ctx = suite.setup ? await suite.setup() : {};
  } catch (err) {
    await fail(`${file}: setup`, err);
    continue;
  }
  try {
    for (const test of suite.tests) {
      const begin = Date.now();
      try {
        await test.run(ctx);
        passed += 1;
        console.log(`ok    ${file}: ${test.name} (${Date.now() - begin} ms)`);
      } catch (err) {
        await fail(`${file}: ${test.name}`, err);
      }
    }
  } finally {
    try {
      if (suite.teardown) await suite.teardown(ctx);
    } catch (err) {
      await fail(`${file}: teardown`, err);
    }
  }
}
watching = false;
wm?.kill();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
