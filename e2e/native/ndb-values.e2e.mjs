// End to end: values the shell's bridge cannot carry, inside the real shell. The database bundle
// runs in the shell's page over the native store: a lone surrogate and NaN are refused by name
// before anything reaches the bridge (as the web page's store refuses them), object parameters
// are stored as their own JSON text, and a refused write leaves the stored data as it was.
// Run under a display: bash scripts/with-display.sh node e2e/native/ndb-values.e2e.mjs

import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import Database from "better-sqlite3";
import {
  bundleDb,
  dbFile,
  freshHome,
  injectDb,
  loadStoreFreePage,
  startShell,
} from "./ndb-shell.mjs";

const home = freshHome();
try {
  const code = await bundleDb();
  const shell = await startShell(home);
  let seen;
  try {
    await loadStoreFreePage(shell.browser);
    await injectDb(shell.browser, code);
    seen = await shell.browser.execute(async () => {
      const { Ndb, SqliteStore, nativeConnect } = globalThis.TovaluneDb;
      const shellBridge = window.tovaluneShell;
      const db = new Ndb("values", {
        store: new SqliteStore(nativeConnect(shellBridge)),
        broadcast: false,
      });
      const c = db.collection("v", { indexes: ["s"] });
      const failure = (p) =>
        p.then(
          () => "stored",
          (err) => String(err?.message ?? err),
        );
      await c.insert({ _id: "x", s: "ok", n: 1 });
      const out = {
        lone: await failure(c.insert({ _id: "y", s: "a\ud800" })),
        loneSet: await failure(c.update("x", { $set: { s: "\udc00" } })),
        nan: await failure(c.update("x", { $min: { n: NaN } })),
        getLone: await c.get("\ud800"),
        findLone: (await c.search({ query: { s: "\ud800" } })).total,
        paired: await failure(c.insert({ _id: "z", s: "😀" })),
        docs: (await c.search({})).rows,
      };
      // An object parameter goes as its own compact JSON text, keys in the order given.
      const conn = await nativeConnect(shellBridge)("values");
      await conn.run("CREATE TABLE IF NOT EXISTS kv (k TEXT, v TEXT)", []);
      await conn.run("INSERT INTO kv VALUES (?, ?)", ["o", { z: 1, a: [2, { y: 3, b: 4 }] }]);
      out.objectText = (await conn.all("SELECT v FROM kv WHERE k = 'o'", []))[0].v;
      await db.close();
      return out;
    });
  } finally {
    await shell.stop();
  }
  const lone = 'invalid_value: field "s" holds a lone UTF-16 surrogate, which UTF-8 cannot hold';
  assert.equal(seen.lone, lone);
  assert.equal(seen.loneSet, lone);
  assert.equal(seen.nan, 'invalid_value: field "n" holds NaN, which JSON cannot hold');
  assert.equal(seen.getLone, null);
  assert.equal(seen.findLone, 0);
  assert.equal(seen.paired, "stored");
  assert.deepEqual(
    seen.docs.map((d) => [d._id, d.s, d.n]),
    [
      ["x", "ok", 1],
      ["z", "😀", undefined],
    ],
  );
  assert.equal(seen.objectText, '{"z":1,"a":[2,{"y":3,"b":4}]}');
  const file = new Database(dbFile(home, "values"), { readonly: true, fileMustExist: true });
  try {
    const row = file.prepare("SELECT v, doc FROM ndb_docs WHERE c = 'v' AND id = 'x'").get();
    assert.deepEqual([row.v, JSON.parse(row.doc)], [1, { _id: "x", s: "ok", n: 1 }]);
  } finally {
    file.close();
  }
  console.log("ndb values e2e: ok (refused by name, objects as their own text)");
} finally {
  rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
