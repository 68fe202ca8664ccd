// web/ui/map as one script that sets globalThis.TovaluneMap (the code the pages bundle), for the
// benchmarks and pictures that run it in the shell's page.
import { join } from "node:path";
import { root } from "../../e2e/native/harness.mjs";
import { bundleForPage } from "../../e2e/native/page-bundle.mjs";

export const bundleMap = () =>
  bundleForPage(join(root, "web/ui/map/index.ts"), "TovaluneMap", { minify: true });

/** Puts the bundled map code into a page once, as globalThis.TovaluneMap. */
export const loadMapCode = (browser, code) =>
  browser.execute(
    `if (!globalThis.TovaluneMap) { ${code}\n globalThis.TovaluneMap = TovaluneMap; }`,
  );
