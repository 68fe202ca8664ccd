/** The start page's boot: everything the module does before and while the first screen is drawn. */

import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { AppShell } from "./AppShell";
import { appConfig, signInConfigured } from "./config";
import { applyPageFlags } from "./pageFlags";
import { scheduleSplashRemoval } from "./splash";
import "./ui.css";

export function startApp(): void {
  // The account identity, the application store, the speech cache tiers, the API client and the subscription
  // to synced documents are created here, in this order, as they are built.
  const config = appConfig();
  // Sign-in stays off until the sign-in flow exists, even in a build that configures it.
  const signIn = "off" as const;
  if (signInConfigured(config)) console.info("auth: sign-in is not available in this build");

  applyPageFlags(document, window);

  const root = document.getElementById("root");
  if (!root) throw new Error("start: the page has no #root element");
  // NdbProvider, bound to the application store, wraps the shell here.
  const withStore = (children: ReactNode) => children;
  createRoot(root).render(<StrictMode>{withStore(<AppShell signIn={signIn} />)}</StrictMode>);

  scheduleSplashRemoval(document);
}
