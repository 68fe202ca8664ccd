import { defineConfig } from "vitest/config";

export default defineConfig({
  define: {
    __TOVALUNE_SETTINGS__: JSON.stringify({
      apiUrl: "http://127.0.0.1:8787",
      accountUrl: "",
      publishableKey: "",
      makerDomains: ["zarvo.in", "zarvo.dev"],
      privacyUrl: "https://zarvo.in/tovalune/privacy",
    }),
  },
  test: {
    include: ["web/**/*.test.ts", "web/**/*.test.tsx"],
    environment: "node",
    restoreMocks: true,
  },
});
