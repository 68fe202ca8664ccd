import { defineConfig } from "vitest/config";

export default defineConfig({
  define: {
    __TOVALUNE_BUILD__: JSON.stringify({
      version: "0.1.7",
      channel: "release",
      commit: "91fdd00",
      builtAt: "2026-12-18T19:14:00.000Z",
    }),
    __TOVALUNE_SETTINGS__: JSON.stringify({
      apiUrl: "http://127.0.0.1:8787",
      accountUrl: "",
      publishableKey: "",
      platformUrl: "",
      makerDomains: ["zarvo.in", "zarvo.dev"],
      privacyUrl: "https://zarvo.in/tovalune/privacy",
    }),
  },
  test: {
    include: ["web/**/*.test.ts", "web/**/*.test.tsx"],
    environment: "node",
    restoreMocks: true,
    // The suite runs every file at once; on a small or busy machine the heavy tables (the plan
    // fuzzer, the FSRS histories, the drawn atlas) need more than the default five seconds.
    testTimeout: 30_000,
  },
});
