// The memory of a process and everything it started: the proportional set size (PSS, from
// /proc/<pid>/smaps_rollup), and the floor it is measured beside (WebKitGTK's own MiniBrowser
// showing an empty window).
import { readFileSync, rmSync } from "node:fs";
import { freshEnv, launch, run, sleep } from "../../e2e/native/harness.mjs";

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

async function descendants(pid) {
  let children = [];
  try {
    const { stdout } = await run("pgrep", ["-P", String(pid)]);
    children = stdout.split("\n").filter(Boolean).map(Number);
  } catch {
    // none
  }
  const deeper = await Promise.all(children.map(descendants));
  return [pid, ...deeper.flat()];
}

function pssKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/** The PSS of `pid` and all its descendants, in MiB. */
export async function treePss(pid) {
  const pids = await descendants(pid);
  return pids.reduce((sum, p) => sum + pssKiB(p), 0) / 1024;
}

/** The PSS of an empty MiniBrowser window (optionally of the given size) once it settled. */
export async function emptyWindowPss({ settleMs, width, height }) {
  const home = freshEnv();
  const app = await launch(home.env, { binary: MINIBROWSER, args: ["--automation"] });
  try {
    if (width && height) await app.browser.setWindowSize(width, height).catch(() => undefined);
    await sleep(settleMs);
    return await treePss(app.appPid);
  } finally {
    await app.close();
    rmSync(home.dirs.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
