// End to end: documents written through AppStore inside the real shell land in the real SQLite
// file, survive a restart of the app, and follow the first account through adoption.
// Run under a display: bash scripts/with-display.sh node e2e/native/ndb.e2e.mjs

import assert from "node:assert/strict";
import { existsSync, rmSync } from "node:fs";
import Database from "better-sqlite3";
import { bundleDb, dbFile, freshHome, injectDb, startShell } from "./ndb-shell.mjs";

function readFile(file) {
  const db = new Database(file, { readonly: true, fileMustExist: true });
  try {
    return {
      mode: db.pragma("journal_mode", { simple: true }),
      docs: db.prepare("SELECT c, id, seq, v, doc FROM ndb_docs ORDER BY c, id").all(),
      ix: db.prepare("SELECT c, f, k, id FROM ndb_ix ORDER BY c, f, k").all(),
    };
  } finally {
    db.close();
  }
}

async function withShell(home, code, fn) {
  const { browser, stop } = await startShell(home);
  try {
    await injectDb(browser, code);
    return await fn(browser);
  } finally {
    await stop();
  }
}

const code = await bundleDb();
const home = freshHome();
try {
  // First run, no account: the anonymous database "tovalune".
  const first = await withShell(home, code, (browser) =>
    browser.execute(async () => {
      localStorage.removeItem("tovalune.account");
      const app = globalThis.TovaluneDb.createAppStore({ storage: localStorage });
      await app.state.upsert({ _id: "doing", level: "e2e-level", _v: 99 });
      await app.cards.insert({ _id: "card-1", due: "2025-01-01T00:00:00Z", source: "lesson" });
      return { name: app.db.name, doing: await app.state.get("doing") };
    }),
  );
  assert.equal(first.name, "tovalune");
  assert.deepEqual(first.doing, { _v: 1, _id: "doing", level: "e2e-level" });

  const afterFirst = readFile(dbFile(home));
  assert.equal(afterFirst.mode, "wal");
  assert.deepEqual(afterFirst.docs, [
    {
      c: "cards",
      id: "card-1",
      seq: 1,
      v: 1,
      doc: '{"_id":"card-1","due":"2025-01-01T00:00:00Z","source":"lesson"}',
    },
    { c: "state", id: "doing", seq: 1, v: 1, doc: '{"_id":"doing","level":"e2e-level"}' },
  ]);
  assert.deepEqual(
    afterFirst.ix.map((r) => [r.c, r.f, r.id]),
    [
      ["cards", "due", "card-1"],
      ["cards", "source", "card-1"],
    ],
  );

  // Second run: the document is still there; an update counts its version up.
  const second = await withShell(home, code, (browser) =>
    browser.execute(async () => {
      const app = globalThis.TovaluneDb.createAppStore({ storage: localStorage });
      const before = await app.state.get("doing");
      const written = await app.state.upsert({ _id: "doing", level: "next-level" });
      return { before, written };
    }),
  );
  assert.deepEqual(second.before, { _v: 1, _id: "doing", level: "e2e-level" });
  assert.deepEqual(second.written, { _id: "doing", _v: 2 });
  assert.equal(readFile(dbFile(home)).docs.find((d) => d.id === "doing").v, 2);

  // Third run, signed in: the anonymous database becomes the account's, once, with its data,
  // and writes carry the owner stamp.
  const third = await withShell(home, code, (browser) =>
    browser.execute(async () => {
      localStorage.setItem("tovalune.account", "user/42");
      const app = globalThis.TovaluneDb.createAppStore({ storage: localStorage });
      const carried = await app.state.get("doing");
      await app.profile.upsert({ _id: "me", name: "Ana" });
      return { name: app.db.name, carried, me: await app.profile.get("me") };
    }),
  );
  assert.equal(third.name, "tovalune-user42");
  assert.deepEqual(third.carried, { _v: 2, _id: "doing", level: "next-level" });
  assert.equal(third.me.user_id, "user/42");
  assert.match(third.me.updated_at, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  assert.equal(existsSync(dbFile(home)), false, "the anonymous file was moved, not copied");
  const adopted = readFile(dbFile(home, "tovalune-user42"));
  assert.deepEqual(
    adopted.docs.map((d) => [d.c, d.id, d.v]),
    [
      ["cards", "card-1", 1],
      ["profile", "me", 1],
      ["state", "doing", 2],
    ],
  );
  console.log("ndb e2e: ok (written, restarted, adopted)");
} finally {
  rmSync(home.dirs.base, { recursive: true, force: true });
}
