// End to end: the app's own writes through its AppStore, inside the real shell, land in the real
// SQLite file, survive a restart of the app, and follow the first account through adoption.
// Entering a lesson records it in the "doing" document; coming back to the map marks it ended.
// Run under a display: bash scripts/with-display.sh node e2e/native/ndb.e2e.mjs

import assert from "node:assert/strict";
import { existsSync, rmSync } from "node:fs";
import Database from "better-sqlite3";
import { screenIs, waitFor } from "./harness.mjs";
import { dbFile, freshHome, startShell } from "./ndb-shell.mjs";

/** The stored "doing" document of a database file and its version, or null. */
function storedDoing(file) {
  if (!existsSync(file)) return null;
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    const row = db.prepare("SELECT v, doc FROM ndb_docs WHERE c = 'state' AND id = 'doing'").get();
    return row
      ? { v: row.v, doc: JSON.parse(row.doc), mode: db.pragma("journal_mode", { simple: true }) }
      : null;
  } finally {
    db.close();
  }
}

/** Waits until the file's "doing" document passes `check`, and gives it. */
async function doingWhen(file, what, check) {
  let found = null;
  await waitFor(
    what,
    async () => {
      found = storedDoing(file);
      return found !== null && check(found);
    },
    // Generous: a page starting under a busy machine opens, adopts and writes in one go.
    20000,
  );
  return found;
}

async function navigate(browser, screen) {
  await browser.execute((s) => window.tovaluneShell.emit("navigate", s), screen);
  await waitFor(`the ${screen} screen`, screenIs(browser, screen), 10000);
}

const home = freshHome();
try {
  const base = dbFile(home);

  // First run, no account: entering today's lesson writes "doing" into "ndb-tovalune.db".
  let shell = await startShell(home);
  try {
    await waitFor("the map", screenIs(shell.browser, "map"), 10000);
    await navigate(shell.browser, "lesson");
    const entered = await doingWhen(base, "doing to be written", (d) => d.doc.ended === false);
    assert.equal(entered.mode, "wal");
    assert.equal(entered.v, 1);
    assert.equal(entered.doc.kind, "lesson");
    assert.deepEqual(entered.doc.route, { name: "lesson", levelId: "w0-hello" });
    assert.equal(entered.doc.user_id, undefined, "no owner stamp without an account");
  } finally {
    await shell.stop();
  }
  assert.equal(storedDoing(base).v, 1, "the write outlives the app");

  // Second run: back to the map marks it ended; the merge keeps kind and route.
  shell = await startShell(home);
  try {
    await waitFor("the map", screenIs(shell.browser, "map"), 10000);
    await navigate(shell.browser, "review");
    await navigate(shell.browser, "map");
    const ended = await doingWhen(base, "doing to be ended", (d) => d.doc.ended === true);
    assert.equal(ended.v, 2);
    assert.equal(ended.doc.kind, "lesson");
    assert.deepEqual(ended.doc.route, { name: "lesson", levelId: "w0-hello" });
  } finally {
    await shell.stop();
  }

  // Third run, with an account: the page starts again under the account's database, which
  // adopts the anonymous file once, with its data; the new write carries the owner stamp.
  const account = dbFile(home, "tovalune-user42");
  shell = await startShell(home);
  try {
    await shell.browser.execute(() => localStorage.setItem("tovalune.account", "user/42"));
    await shell.browser.refresh();
    await waitFor("the map", screenIs(shell.browser, "map"), 15000);
    await navigate(shell.browser, "lesson");
    const stamped = await doingWhen(account, "doing in the account's file", (d) => d.v === 3);
    assert.equal(stamped.doc.ended, false);
    assert.equal(stamped.doc.user_id, "user/42");
    assert.match(stamped.doc.updated_at, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    assert.equal(existsSync(base), false, "the anonymous file was moved, not copied");
  } finally {
    await shell.stop();
  }
  console.log("ndb e2e: ok (written, restarted, adopted)");
} finally {
  rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
