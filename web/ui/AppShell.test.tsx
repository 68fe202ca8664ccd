// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppShell } from "./AppShell";
import type { TovaluneShell } from "../shell";
import { fakeShell } from "./test-shell";

/** The fake bridge, installed where the page finds the shell's. */
function installFakeShell() {
  const fake = fakeShell();
  (window as { tovaluneShell?: TovaluneShell }).tovaluneShell = fake.shell;
  return fake;
}

const timers = {
  setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
  clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

async function mount() {
  const view = render(
    <StrictMode>
      <AppShell timers={timers} random={() => 0} prefersReducedMotion={() => false} />
    </StrictMode>,
  );
  await act(async () => {});
  return view;
}

function currentScreen(): string | null {
  return document.querySelector("[data-screen]")?.getAttribute("data-screen") ?? null;
}

describe("AppShell", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete (window as { tovaluneShell?: TovaluneShell }).tovaluneShell;
  });

  it("starts on the map under the HUD once ready, outside the shell", async () => {
    await mount();
    expect(currentScreen()).toBe("map");
    expect(screen.getByText("World 1: Neverland")).toBeTruthy();
    expect(screen.queryByText("Back to the map")).toBeNull();
  });

  it("listens to navigate once inside the shell and stops when it goes away", async () => {
    const { count, shell } = installFakeShell();
    const view = await mount();
    expect(count("navigate")).toBe(1);
    expect(vi.mocked(shell.listen).mock.calls.every(([event]) => event === "navigate")).toBe(true);
    view.unmount();
    expect(count("navigate")).toBe(0);
  });

  it.each([
    ["review", "review"],
    ["settings", "settings"],
    ["talk", "talk"],
  ])("navigate %j opens %s at once", async (payload, screenName) => {
    const { fire } = installFakeShell();
    await mount();
    fire("navigate", payload);
    expect(currentScreen()).toBe(screenName);
    expect(screen.getByText("Back to the map")).toBeTruthy();
  });

  it.each([["result"], ["Map"], [42], [null], [{ name: "review" }]])(
    "navigate %j is ignored",
    async (payload) => {
      const { fire } = installFakeShell();
      await mount();
      fire("navigate", payload);
      act(() => vi.advanceTimersByTime(3000));
      expect(currentScreen()).toBe("map");
      expect(document.querySelector(".curtain")).toBeNull();
    },
  );

  it("navigate lesson plays the first level behind its curtain, and map brings it back", async () => {
    const { fire } = installFakeShell();
    await mount();
    fire("navigate", "lesson");
    // The curtain speaks for itself, beside the map's own status line.
    const curtain = screen.getAllByRole("status").find((el) => el.classList.contains("curtain"));
    expect(curtain?.textContent).toContain("Hello!");
    expect(currentScreen()).toBe("map");
    act(() => vi.advanceTimersByTime(260));
    expect(currentScreen()).toBe("lesson");
    expect(screen.getByText("The lesson opens…")).toBeTruthy();
    act(() => vi.advanceTimersByTime(2240));
    expect(document.querySelector(".curtain")).toBeNull();

    fire("navigate", "map");
    expect(document.querySelector(".curtain")?.textContent).toContain("Back to the map");
    act(() => vi.advanceTimersByTime(1700));
    expect(currentScreen()).toBe("map");
    expect(document.querySelector(".curtain")).toBeNull();
  });

  it("the HUD's back button returns to the map", async () => {
    const { fire } = installFakeShell();
    await mount();
    fire("navigate", "review");
    act(() => screen.getByText("Back to the map").click());
    expect(currentScreen()).toBe("map");
  });
});
