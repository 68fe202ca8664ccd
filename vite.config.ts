import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig } from "vite";

// The one settings file of the build; the native shell reads the same file for its CSP.
const settingsPath = process.env.TOVALUNE_SETTINGS ?? resolve(__dirname, "settings.json");
const settings: unknown = JSON.parse(readFileSync(settingsPath, "utf8"));

export default defineConfig({
  root: resolve(__dirname, "web/pages"),
  base: "./",
  publicDir: false,
  define: {
    __TOVALUNE_SETTINGS__: JSON.stringify(settings),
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
