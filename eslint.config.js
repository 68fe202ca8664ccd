import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";

// Layers import downward only: pages, then ui, then talk, course, speech, account and sync, then
// db, api and shell. A folder of a layer may not import one of a layer above it.
const layerAbove = (folders) => ({
  patterns: [
    {
      regex: `^(\\.\\./)+(${folders.join("|")})(/|$)`,
      message: "layers import downward only (pages, ui, the feature folders, then db, api, shell)",
    },
  ],
});

export default tseslint.config(
  { ignores: ["build/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_" },
      ],
    },
  },
  {
    files: ["web/{talk,course,speech,account,sync}/**/*.{ts,tsx}"],
    rules: { "no-restricted-imports": ["error", layerAbove(["ui", "pages"])] },
  },
  {
    files: ["web/{db,api,shell}/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        layerAbove(["ui", "pages", "talk", "course", "speech", "account", "sync"]),
      ],
    },
  },
  {
    files: ["**/*.{js,mjs}"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
