// Loads the database engine's TypeScript modules into Node through Vite, for the benchmarks.

import { createServer } from "vite";

const root = new URL("../../", import.meta.url).pathname;

/** The exports of web/db with the better-sqlite3 driver, and `close` to stop the loader. */
export async function loadEngine() {
  const vite = await createServer({
    configFile: false,
    root,
    logLevel: "silent",
    appType: "custom",
    server: { middlewareMode: true },
  });
  const db = await vite.ssrLoadModule("/web/db/index.ts");
  const { betterSqliteConnect } = await vite.ssrLoadModule("/web/db/better-sqlite-driver.ts");
  return { ...db, betterSqliteConnect, close: () => vite.close() };
}
