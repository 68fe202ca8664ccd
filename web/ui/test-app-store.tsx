// Test support: the application store over a real SQLite file in a fresh folder, and a view wrapper.
import type { ReactNode } from "react";
import { createAppStore, type AppStore } from "../db";
import { TEST_BACKENDS } from "../db/test-stores";
import { AppStoreProvider } from "./appStore";

export interface TestAppStore {
  store: AppStore;
  wrap: (children: ReactNode) => ReactNode;
  close: () => Promise<void>;
}

export function testAppStore(): TestAppStore {
  const backend = TEST_BACKENDS.find((b) => b.name === "SqliteStore")!;
  const fresh = backend.fresh();
  const storage = new Map<string, string>();
  const store = createAppStore({
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
    store: fresh.make(),
  });
  return {
    store,
    wrap: (children) => <AppStoreProvider store={store}>{children}</AppStoreProvider>,
    close: async () => {
      await store.db.close();
      fresh.cleanup();
    },
  };
}
