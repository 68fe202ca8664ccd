// @vitest-environment happy-dom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WORLDS } from "../course";
import { AppShell } from "./AppShell";
import type { TovaluneShell } from "../shell";
import { routeForLevel } from "./route";
import { PROFILE_ID, setCurrentWorld } from "./profileWrites";
import { testAppStore, type TestAppStore } from "./test-app-store";

type Handler = (payload: unknown) => void;

describe("AppShell with the learner's progress", () => {
  let t: TestAppStore;
  let navigate: Handler | undefined;
  beforeEach(() => {
    t = testAppStore();
    navigate = undefined;
    const shell = {
      invoke: vi.fn(async () => null),
      listen: (event: string, handler: Handler) => {
        if (event === "navigate") navigate = handler;
        return () => undefined;
      },
      emit: vi.fn(),
    };
    (window as { tovaluneShell?: unknown }).tovaluneShell = shell as unknown as TovaluneShell;
  });
  afterEach(async () => {
    cleanup();
    delete (window as { tovaluneShell?: unknown }).tovaluneShell;
    await t.close();
  });

  const [neverland, farm] = WORLDS as [(typeof WORLDS)[0], (typeof WORLDS)[0]];

  async function lessonRequested(): Promise<unknown> {
    const onCommit = vi.fn();
    render(t.wrap(<AppShell prefersReducedMotion={() => true} onCommit={onCommit} />));
    await screen.findByText("You are here", undefined, { timeout: 3000 });
    act(() => navigate?.("lesson"));
    await waitFor(() => expect(onCommit).toHaveBeenCalled());
    return onCommit.mock.calls[0]![1];
  }

  it.each([
    ["nothing is clear", "w0", 0, neverland.levels[0]!.id],
    ["two levels are clear", "w0", 2, neverland.levels[2]!.id],
    ["the current world is Farm Island", "w1", 0, farm.levels[0]!.id],
    ["Farm Island is all clear", "w1", farm.levels.length, farm.levels.at(-1)!.id],
  ])("a lesson request plays today's level when %s", async (_, worldId, cleared, levelId) => {
    const world = WORLDS.find((w) => w.id === worldId)!;
    if (worldId !== "w0") await setCurrentWorld(t.store, worldId);
    if (cleared > 0) {
      await t.store.progress.upsertAll(
        world.levels.slice(0, cleared).map((l) => ({ _id: l.id, world: worldId, stars: 1 })),
      );
    }
    expect(await lessonRequested()).toEqual(routeForLevel(levelId));
  });

  it("a lesson request that comes before the progress has loaded waits for it", async () => {
    await setCurrentWorld(t.store, "w1");
    const onCommit = vi.fn();
    render(t.wrap(<AppShell prefersReducedMotion={() => true} onCommit={onCommit} />));
    act(() => navigate?.("lesson"));
    await waitFor(() => expect(onCommit).toHaveBeenCalled());
    expect(onCommit.mock.calls.map(([, next]) => next)).toEqual([
      routeForLevel(farm.levels[0]!.id),
    ]);
  });

  it("a request that comes while a lesson request waits takes its place", async () => {
    await setCurrentWorld(t.store, "w1");
    const onCommit = vi.fn();
    render(t.wrap(<AppShell prefersReducedMotion={() => true} onCommit={onCommit} />));
    act(() => {
      navigate?.("lesson");
      navigate?.("review");
    });
    // The stored world shows once the progress has loaded; the lesson must not follow then.
    await screen.findByText(`World 2: ${farm.title}`);
    await act(() => new Promise((done) => setTimeout(done, 50)));
    expect(onCommit.mock.calls.map(([, next]) => next)).toEqual([{ name: "review" }]);
  });

  it("the HUD shows the stored world", async () => {
    await setCurrentWorld(t.store, "w1");
    render(t.wrap(<AppShell prefersReducedMotion={() => true} />));
    expect(await screen.findByText(`World 2: ${farm.title}`)).toBeTruthy();
    expect((await t.store.profile.get(PROFILE_ID))?.world).toBe("w1");
  });

  it("entering a level of another world makes that world current", async () => {
    await setCurrentWorld(t.store, "w1");
    // A level of Neverland asked for while Farm Island is the current world.
    render(t.wrap(<AppShell prefersReducedMotion={() => true} todaysLevelId={() => "w0-hello"} />));
    await screen.findByText(`World 2: ${farm.title}`);
    act(() => navigate?.("lesson"));
    await waitFor(async () =>
      expect(await t.store.profile.get(PROFILE_ID)).toMatchObject({
        world: "w0",
        visited: ["w0", "w1"],
      }),
    );
  });
});
