import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig } from "vite";

// The one settings file of the build; the native shell reads the same file for its CSP.
const settingsPath = process.env.TOVALUNE_SETTINGS ?? resolve(__dirname, "settings.json");
const settings: unknown = JSON.parse(readFileSync(settingsPath, "utf8"));

/** The part of a PostCSS declaration the font filter uses. */
interface FontSourceDecl {
  value: string;
  parent?: { type: string; name?: string };
}

// WebKitGTK and chromium both read woff2, so the woff copies of the font packages are left out of
// the bundle: each @font-face keeps only its woff2 sources (the files are emitted only if named).
const woff2Only = {
  postcssPlugin: "tovalune-woff2-only",
  Declaration: {
    src(decl: FontSourceDecl) {
      if (decl.parent?.type !== "atrule" || decl.parent.name !== "font-face") return;
      const sources = decl.value.split(/,\s*(?=url\()/);
      const kept = sources.filter((source) => !/format\(\s*["']woff["']\s*\)/.test(source));
      if (kept.length > 0 && kept.length < sources.length) decl.value = kept.join(", ");
    },
  },
};

// What the build line of the house shows: this build's version, channel, commit and time.
function buildCommit(): string {
  try {
    return execFileSync("git", ["rev-parse", "--short", "HEAD"], { cwd: __dirname })
      .toString()
      .trim();
  } catch {
    return "unknown";
  }
}
const pkg = JSON.parse(readFileSync(resolve(__dirname, "package.json"), "utf8")) as {
  version: string;
};
const build = {
  version: pkg.version,
  channel: process.env.TOVALUNE_CHANNEL ?? "release",
  commit: buildCommit(),
  builtAt: new Date().toISOString(),
};

export default defineConfig({
  root: resolve(__dirname, "web/pages"),
  base: "./",
  publicDir: false,
  css: { postcss: { plugins: [woff2Only] } },
  define: {
    __TOVALUNE_SETTINGS__: JSON.stringify(settings),
    __TOVALUNE_BUILD__: JSON.stringify(build),
  },
  build: {
    outDir: resolve(__dirname, "build/web"),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        index: resolve(__dirname, "web/pages/index.html"),
        tray: resolve(__dirname, "web/pages/tray.html"),
      },
    },
  },
});
