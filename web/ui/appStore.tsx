/** The application store for the views: one provider at the root, read by the progress and review views. */
import { createContext, useContext, type ReactNode } from "react";
import type { AppStore } from "../db";

const AppStoreContext = createContext<AppStore | null>(null);

export function AppStoreProvider({ store, children }: { store: AppStore; children: ReactNode }) {
  return <AppStoreContext.Provider value={store}>{children}</AppStoreContext.Provider>;
}

/** The store above this view, or null where none is provided (views then show their defaults). */
export function useAppStore(): AppStore | null {
  return useContext(AppStoreContext);
}
