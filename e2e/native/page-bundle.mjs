// Front-end code bundled as one script for the shell's page (the same code the pages bundle):
// it sets globalThis[name], and goes into the page as the body of an automation script.
import { build } from "vite";

/**
 * Bundles `entry` as an IIFE that sets globalThis[name]. A library build leaves React's
 * NODE_ENV checks in, and a page has no `process`, so NODE_ENV is always defined.
 */
export async function bundleForPage(entry, name, { minify = false, define = {} } = {}) {
  const out = await build({
    configFile: false,
    logLevel: "silent",
    define: { "process.env.NODE_ENV": JSON.stringify("production"), ...define },
    build: { write: false, minify, lib: { entry, formats: ["iife"], name } },
  });
  return (Array.isArray(out) ? out[0] : out).output.find((o) => o.type === "chunk").code;
}
