/**
 * `goTo`, the one way the main window changes route: works out the curtain, keeps its two timers and commits
 * the route once the curtain covers the window. Clock, randomness and motion preference are injected.
 */

import {
  COMMIT_DELAY_MS,
  curtainLabel,
  curtainMs,
  pickAct,
  type CurtainScene,
  type LevelTitleLookup,
  type Route,
} from "./route";

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface NavigatorDeps {
  /** The committed route, read when a navigation starts. */
  currentRoute(): Route;
  commit(route: Route): void;
  /** Shows a curtain scene, or removes the curtain with null. */
  showCurtain(scene: CurtainScene | null): void;
  prefersReducedMotion(): boolean;
  random(): number;
  timers: Timers;
  levelTitle: LevelTitleLookup;
}

export interface Navigator {
  goTo(route: Route): void;
  /** Cancels a running transition without committing it (the shell is going away). */
  dispose(): void;
}

export function createNavigator(deps: NavigatorDeps): Navigator {
  let pending: unknown[] = [];

  const cancel = () => {
    for (const handle of pending) deps.timers.clearTimeout(handle);
    pending = [];
  };

  return {
    goTo(route) {
      const label = curtainLabel(deps.currentRoute(), route, deps.levelTitle);
      cancel();
      if (label === null || deps.prefersReducedMotion()) {
        deps.showCurtain(null);
        deps.commit(route);
        return;
      }
      const ms = curtainMs(route);
      deps.showCurtain({ act: pickAct(() => deps.random()), label, ms });
      pending = [
        deps.timers.setTimeout(() => deps.commit(route), COMMIT_DELAY_MS),
        deps.timers.setTimeout(() => deps.showCurtain(null), ms),
      ];
    },
    dispose: cancel,
  };
}

/** The page's reduced-motion preference, false where the media query is unknown. */
export function pageReducedMotion(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-reduced-motion: reduce)").matches
    : false;
}
