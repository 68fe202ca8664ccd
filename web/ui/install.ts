/**
 * Installing the page as an app (web page mode): the browser's deferred install prompt, kept from
 * the moment it is offered so the house and the first run can use it later.
 */
import { useEffect, useState } from "react";

/** The part of the browser's install prompt event the page uses. */
export interface InstallPrompt extends Event {
  prompt(): Promise<void>;
}

let deferred: InstallPrompt | null = null;
const watchers = new Set<() => void>();

function tell() {
  for (const watcher of watchers) watcher();
}

/** Keeps the prompt the browser offers (the event is cancelled so no banner of its own shows). */
export function offerInstall(event: InstallPrompt): void {
  event.preventDefault();
  deferred = event;
  tell();
}

/** Shows the browser's install prompt; false when there is none to show. */
export async function promptInstall(): Promise<boolean> {
  const prompt = deferred;
  if (!prompt) return false;
  // A prompt can be shown only once.
  deferred = null;
  tell();
  await prompt.prompt();
  return true;
}

if (typeof window !== "undefined") {
  window.addEventListener("beforeinstallprompt", (e) => offerInstall(e as InstallPrompt));
  window.addEventListener("appinstalled", () => {
    deferred = null;
    tell();
  });
}

/** Whether the browser offers to install the page right now. */
export function useInstallOffered(): boolean {
  const [offered, setOffered] = useState(deferred !== null);
  useEffect(() => {
    const watcher = () => setOffered(deferred !== null);
    watchers.add(watcher);
    watcher();
    return () => {
      watchers.delete(watcher);
    };
  }, []);
  return offered;
}
