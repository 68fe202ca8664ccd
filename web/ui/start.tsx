/** The start page's boot: everything the module does before and while the first screen is drawn. */

import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { SignIn, configureZarvo, signInMode, type PageAddress } from "../account";
import { ApiClient } from "../api";
import { APP_COLLECTIONS, NdbProvider, createAppStore, type AppStore } from "../db";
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
import { nativeShell } from "../shell";
import { appConfig } from "../shell";
import { recordDoing } from "./doing";
import { applyPageFlags } from "./pageFlags";
import type { Route } from "./route";
import { StoreGate } from "./screens/StoreProblem";
import { SignInProvider, useSignIn } from "./signIn";
import { appSyncSchedule, installSyncSchedule, requestSync, storedAccountId } from "./syncSchedule";
import { scheduleSplashRemoval } from "./splash";
import { TrayStatePublisher } from "./TrayStatePublisher";
import "./ui.css";

/** Empties the seven collections of the application's database; a failing one does not stop the rest. */
function truncateAll(store: AppStore): Promise<void> {
  const names = Object.keys(APP_COLLECTIONS) as (keyof typeof APP_COLLECTIONS)[];
  return Promise.allSettled(names.map((name) => store.plain[name].truncate())).then(
    () => undefined,
  );
}

function pageAddress(): PageAddress {
  return {
    search: () => window.location.search,
    clearQuery: () =>
      window.history.replaceState(
        window.history.state,
        "",
        window.location.pathname + window.location.hash,
      ),
    navigate: (url) => window.location.assign(url),
  };
}

/** The shell drawn from the sign-in state. First sync, once it exists, comes between the two. */
function SignedInApp({ onCommit }: { onCommit: ReturnType<typeof recordDoing> }) {
  const signIn = useSignIn();
  return <AppShell signIn={signIn} onCommit={onCommit} />;
}

export function startApp(): void {
  // The application store, named after the stored account; the database opens on first use.
  const store = createAppStore({ storage: window.localStorage });
  const config = appConfig();
  const shell = nativeShell();

  // The sign-in starts restoring at once; the API asks it for a token on every request.
  configureZarvo({
    publishableKey: config.publishableKey || null,
    platformUrl: config.platformUrl,
  });
  const signIn = new SignIn({
    mode: signInMode({
      inShell: shell !== null,
      web: config.web,
      publishableKey: config.publishableKey,
    }),
    publishableKey: config.publishableKey,
    invoke: shell ? (command, args) => shell.invoke(command, args) : undefined,
    storage: window.localStorage,
    reload: () => window.location.reload(),
    // Called only from the account section, long after the client below exists.
    forgetServerData: (): Promise<void> => api.data.forget(),
    truncateData: () => truncateAll(store),
    page: pageAddress(),
  });
  void signIn.start();
  const api: ApiClient = new ApiClient({
    url: config.apiUrl,
    token: (): Promise<string | null> => signIn.accessToken(),
  });

  // Inside the shell speech is kept in its disk cache; as a web page, in the store's "audio" blobs.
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
  // Sync follows the sign-in status and the stored account, from the first state on.
  const sync = installSyncSchedule(appSyncSchedule({ store, api, storage: window.localStorage }));
  const follow = () => sync?.follow(signIn.getState().status, storedAccountId(window.localStorage));
  follow();
  signIn.subscribe(follow);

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
      <SignInProvider signIn={signIn}>
        <StoreGate db={store.db} shell={shell}>
          {withStore(<SignedInApp onCommit={onCommit} />)}
        </StoreGate>
      </SignInProvider>
    </StrictMode>,
  );

  scheduleSplashRemoval(document);
}
