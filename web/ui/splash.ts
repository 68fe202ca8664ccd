/** The splash of the start page leaves 700 ms after the module ran: it fades out, then goes. */

export const SPLASH_OUT_MS = 700;
export const SPLASH_REMOVE_MS = 350;

type Schedule = (fn: () => void, ms: number) => unknown;

export function scheduleSplashRemoval(doc: Document, schedule: Schedule = setTimeout): void {
  schedule(() => {
    const splash = doc.getElementById("splash");
    if (!splash) return;
    splash.setAttribute("data-out", "");
    schedule(() => splash.remove(), SPLASH_REMOVE_MS);
  }, SPLASH_OUT_MS);
}
