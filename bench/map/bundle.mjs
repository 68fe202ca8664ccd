// web/ui/map as one script that sets globalThis.TovaluneMap (the code the pages bundle), for the
// benchmarks and pictures that run it in the shell's page.
import { join } from "node:path";
import { build } from "vite";
import { root } from "../../e2e/native/harness.mjs";

export async function bundleMap() {
  const out = await build({
    configFile: false,
    logLevel: "silent",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: true,
      lib: { entry: join(root, "web/ui/map/index.ts"), formats: ["iife"], name: "TovaluneMap" },
    },
  });
  return (Array.isArray(out) ? out[0] : out).output.find((o) => o.type === "chunk").code;
}
