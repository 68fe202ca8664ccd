/** Page flags on the root element and the page-wide event rules, set once before the first render. */

export type Platform = "ios" | "android" | "desktop";
export type InputKind = "touch" | "keys";

export function detectPlatform(userAgent: string, maxTouchPoints: number): Platform {
  if (/iPhone|iPad|iPod/.test(userAgent)) return "ios";
  // iPadOS reports itself as a Macintosh; its touch points give it away.
  if (/Macintosh/.test(userAgent) && maxTouchPoints > 1) return "ios";
  if (/Android/.test(userAgent)) return "android";
  return "desktop";
}

export function detectInput(platform: Platform, coarsePointer: boolean): InputKind {
  return platform !== "desktop" || coarsePointer ? "touch" : "keys";
}

/** True when a context menu may open on this target: text inputs and text areas keep theirs. */
export function allowsContextMenu(target: EventTarget | null): boolean {
  if (target instanceof HTMLTextAreaElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  const textual = ["text", "search", "email", "url", "tel", "password", "number"];
  return textual.includes(target.type);
}

export function applyPageFlags(doc: Document, win: Window): void {
  const platform = detectPlatform(win.navigator.userAgent, win.navigator.maxTouchPoints ?? 0);
  const coarse =
    typeof win.matchMedia === "function" && win.matchMedia("(pointer: coarse)").matches;
  const input = detectInput(platform, coarse);
  const root = doc.documentElement;
  root.dataset.platform = platform;
  root.dataset.input = input;
  // The shell's window buttons float over the page's top-right corner; the header keeps it free.
  if ((win as { tovaluneShell?: unknown }).tovaluneShell) root.dataset.shell = "native";
  if (input === "touch") {
    for (const name of ["gesturestart", "gesturechange", "gestureend"]) {
      doc.addEventListener(name, (e) => e.preventDefault(), { passive: false });
    }
  }
  doc.addEventListener("contextmenu", (e) => {
    if (!allowsContextMenu(e.target)) e.preventDefault();
  });
}
