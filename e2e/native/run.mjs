// The native end-to-end run: every suite file e2e/native/*.e2e.mjs (exporting `tests`, a list of
// {name, run(ctx)} with optional setup/teardown, or a plain script that throws on failure) against the real `tovalune --automation` under WebKitWebDriver. Run it under
// scripts/with-display.sh. Prints "N passed, N failed" and exits non-zero on any failure.
import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { binary, run, sleep } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));

if (!process.env.DISPLAY) {
  console.error("e2e/native: no DISPLAY; run it under scripts/with-display.sh");
  process.exit(2);
}
if (!existsSync(binary)) {
  console.error(`e2e/native: ${binary} is missing; run make build first`);
  process.exit(2);
}

// A window manager, so that closing, focusing and un-minimising go through the usual requests.
let wm = null;
try {
  await run("wmctrl", ["-m"]);
} catch {
  wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  for (let i = 0; i < 40; i += 1) {
    try {
      await run("wmctrl", ["-m"]);
      break;
    } catch {
      await sleep(50);
    }
  }
}

// An argument picks the suites whose file name contains it ("lesson" runs lesson.e2e.mjs).
const only = process.argv[2];
let passed = 0;
let failed = 0;
const fail = (what, err) => {
  failed += 1;
  console.log(`FAIL  ${what}\n      ${String(err?.stack ?? err)}`);
};
const files = readdirSync(here)
  .filter((f) => f.endsWith(".e2e.mjs") && (!only || f.includes(only)))
  .sort();
for (const file of files) {
  // A suite file either exports `tests` or is one script that throws on failure.
  let suite;
  const start = Date.now();
  try {
    suite = await import(pathToFileURL(join(here, file)).href);
  } catch (err) {
    fail(file, err);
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
    fail(`${file}: setup`, err);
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
        fail(`${file}: ${test.name}`, err);
      }
    }
  } finally {
    try {
      if (suite.teardown) await suite.teardown(ctx);
    } catch (err) {
      fail(`${file}: teardown`, err);
    }
  }
}
wm?.kill();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
