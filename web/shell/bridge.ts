/**
 * The native shell's scripting bridge. The page is inside the shell exactly when the shell has put
 * `window.tovaluneShell` there; every native call is skipped outside it.
 */

export interface TovaluneShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Returns the function that removes the listener. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  emit(event: string, payload?: unknown): void;
  emitTo(label: string, event: string, payload?: unknown): void;
  readonly label: string;
  startDragging(): void;
  toggleMaximize(): void;
  openUrl(url: string): void;
}

/** The bridge of the hosting shell, or null in a plain web page. */
export function nativeShell(): TovaluneShell | null {
  if (typeof window === "undefined") return null;
  const shell = (window as { tovaluneShell?: TovaluneShell }).tovaluneShell;
  return shell ?? null;
}
