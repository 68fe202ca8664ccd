/** The start page's boot: everything the module does before and while the first screen is drawn. */

import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { ApiClient } from "../api";
import { NdbProvider, createAppStore } from "../db";
import {
  appSpeech,
  createAppSpeech,
  documentAudioTier,
  installSpeech,
  installTranscriber,
  isMicrophoneOpen,
} from "../speech";
import { AppShell } from "./AppShell";
import { AppStoreProvider } from "./appStore";
import { nativeShell } from "./bridge";
import { appConfig, signInConfigured } from "./config";
import { recordDoing } from "./doing";
import { applyPageFlags } from "./pageFlags";
import type { Route } from "./route";
import { StoreGate } from "./screens/StoreProblem";
import { appSyncSchedule, installSyncSchedule, requestSync, storedAccountId } from "./syncSchedule";
import { scheduleSplashRemoval } from "./splash";
import { TrayStatePublisher } from "./TrayStatePublisher";
import "./ui.css";

export function startApp(): void {
  // The application store, named after the stored account; the database opens on first use.
  const store = createAppStore({ storage: window.localStorage });
  // Then the API client and the speech over it; the subscription to synced documents joins them
  // once sync exists.
  const config = appConfig();
  // No token until the sign-in flow exists: requests go without authorisation.
  const api = new ApiClient({ url: config.apiUrl });
  // Inside the shell speech is kept in its disk cache; as a web page, in the store's "audio" blobs.
  const shell = nativeShell();
  installSpeech(
    createAppSpeech({
      api,
      shell,
      pageTier: shell ? undefined : documentAudioTier(store.db),
      microphoneOpen: isMicrophoneOpen,
    }),
  );
  installTranscriber(api);
  // Asked once, for the voices tag of the speech keys; a failure leaves the model name in them.
  void appSpeech().learnVoices();
  // Sign-in stays off until the sign-in flow exists, even in a build that configures it.
  const signIn = "off" as const;
  if (signInConfigured(config)) console.info("auth: sign-in is not available in this build");
  // Sync follows the sign-in status: the sign-in flow calls `follow` again on every change of it.
  const sync = installSyncSchedule(appSyncSchedule({ store, api, storage: window.localStorage }));
  sync?.follow(signIn, storedAccountId(window.localStorage));

  applyPageFlags(document, window);

  const root = document.getElementById("root");
  if (!root) throw new Error("start: the page has no #root element");
  // The application's database for the live hooks, beside the store provider of the views.
  const withStore = (children: ReactNode) => (
    <NdbProvider db={store.db}>
      <AppStoreProvider store={store}>
        <TrayStatePublisher />
        {children}
      </AppStoreProvider>
    </NdbProvider>
  );
  const doing = recordDoing(store.state);
  const onCommit = (current: Route, next: Route) => {
    doing(current, next);
    requestSync();
  };
  // An unreadable store gets its own screen instead of an empty map that looks like lost progress.
  createRoot(root).render(
    <StrictMode>
      <StoreGate db={store.db} shell={shell}>
        {withStore(<AppShell signIn={signIn} onCommit={onCommit} />)}
      </StoreGate>
    </StrictMode>,
  );

  scheduleSplashRemoval(document);
}
