import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createNavigator, type Navigator } from "./navigator";
import type { CurtainScene, Route } from "./route";

interface Harness {
  nav: Navigator;
  route: () => Route;
  commits: Route[];
  scene: () => CurtainScene | null;
}

function harness(opts: { reduced?: boolean; random?: number } = {}): Harness {
  let current: Route = { name: "map" };
  let scene: CurtainScene | null = null;
  const commits: Route[] = [];
  const nav = createNavigator({
    currentRoute: () => current,
    commit: (r) => {
      commits.push(r);
      current = r;
    },
    showCurtain: (s) => {
      scene = s;
    },
    prefersReducedMotion: () => opts.reduced ?? false,
    random: () => opts.random ?? 0,
    timers: {
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    },
    levelTitle: (id) => (id === "w0-hello" ? "Hello!" : undefined),
  });
  return { nav, route: () => current, commits, scene: () => scene };
}

const lesson: Route = { name: "lesson", levelId: "w0-hello" };

describe("goTo", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("covers the window, commits after 260 ms and lifts the curtain after its time", () => {
    const h = harness({ random: 0.6 });
    h.nav.goTo(lesson);
    expect(h.scene()).toEqual({ act: "bike", label: "Hello!", ms: 2500 });
    vi.advanceTimersByTime(259);
    expect(h.commits).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(h.commits).toEqual([lesson]);
    vi.advanceTimersByTime(2500 - 261);
    expect(h.scene()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(h.scene()).toBeNull();
  });

  it("back to the map from a lesson stays 1700 ms", () => {
    const h = harness();
    h.nav.goTo(lesson);
    vi.advanceTimersByTime(3000);
    h.nav.goTo({ name: "map" });
    expect(h.scene()?.label).toBe("Back to the map");
    vi.advanceTimersByTime(1699);
    expect(h.scene()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(h.scene()).toBeNull();
    expect(h.commits).toEqual([lesson, { name: "map" }]);
  });

  it("a second navigation within 260 ms is the only one committed, with its curtain for its full time", () => {
    const h = harness();
    h.nav.goTo(lesson);
    vi.advanceTimersByTime(200);
    const talk: Route = { name: "talk", topicId: "never-ship" };
    h.nav.goTo(talk);
    expect(h.scene()?.label).toBe("Time to talk!");
    vi.advanceTimersByTime(260);
    expect(h.commits).toEqual([talk]);
    // The first curtain would have gone at 2500 ms; the second stays 2500 ms from its own start.
    vi.advanceTimersByTime(2500 - 260 - 1);
    expect(h.scene()?.label).toBe("Time to talk!");
    vi.advanceTimersByTime(1);
    expect(h.scene()).toBeNull();
    vi.advanceTimersByTime(10_000);
    expect(h.commits).toEqual([talk]);
  });

  it("a move without a label cancels a running transition and switches at once", () => {
    const h = harness();
    h.nav.goTo(lesson);
    vi.advanceTimersByTime(100);
    h.nav.goTo({ name: "review" });
    expect(h.scene()).toBeNull();
    expect(h.commits).toEqual([{ name: "review" }]);
    vi.advanceTimersByTime(5000);
    expect(h.commits).toEqual([{ name: "review" }]);
    expect(h.scene()).toBeNull();
  });

  it("with reduced motion every move switches at once without a curtain", () => {
    const h = harness({ reduced: true });
    const shown: (CurtainScene | null)[] = [];
    h.nav.goTo(lesson);
    shown.push(h.scene());
    h.nav.goTo({ name: "map" });
    shown.push(h.scene());
    expect(shown).toEqual([null, null]);
    expect(h.commits).toEqual([lesson, { name: "map" }]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("dispose drops a pending commit", () => {
    const h = harness();
    h.nav.goTo(lesson);
    h.nav.dispose();
    vi.advanceTimersByTime(5000);
    expect(h.commits).toEqual([]);
  });
});
