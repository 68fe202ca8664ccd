// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { TovaluneShell } from "../shell";
import { Button } from "./Button";
import { DragBar } from "./DragBar";
import { Hud } from "./Hud";
import { LoadingCard } from "./LoadingCard";
import { ProgressBar, progressPercent } from "./ProgressBar";

afterEach(() => {
  cleanup();
  delete (window as { tovaluneShell?: TovaluneShell }).tovaluneShell;
});

/** A stand-in for the native bridge with only the window operations. */
function fakeWindowShell() {
  const shell = { startDragging: vi.fn(), toggleMaximize: vi.fn() };
  (window as { tovaluneShell?: unknown }).tovaluneShell = shell;
  return shell;
}

describe("Button", () => {
  it("is amber by default, takes a tone and passes button props through", () => {
    const onClick = vi.fn();
    render(
      <>
        <Button onClick={onClick}>Go</Button>
        <Button tone="red" disabled onClick={onClick}>
          Stop
        </Button>
      </>,
    );
    const go = screen.getByRole("button", { name: "Go" });
    const stop = screen.getByRole("button", { name: "Stop" }) as HTMLButtonElement;
    expect([go.dataset.tone, stop.dataset.tone, stop.disabled]).toEqual(["amber", "red", true]);
    fireEvent.click(go);
    fireEvent.click(stop);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("ProgressBar", () => {
  it.each([
    [-0.5, 0],
    [0, 0],
    [0.333, 33],
    [0.005, 1],
    [1, 100],
    [7, 100],
    [Number.NaN, 0],
  ])("%f is %i percent", (value, pct) => {
    expect(progressPercent(value)).toBe(pct);
  });

  it("draws the width and reports the value to assistive technology", () => {
    render(<ProgressBar value={0.426} color="#ff0000" />);
    const bar = screen.getByRole("progressbar");
    expect(bar.getAttribute("aria-valuenow")).toBe("43");
    const fill = bar.firstElementChild as HTMLElement;
    expect([fill.style.width, fill.style.background]).toEqual(["43%", "#ff0000"]);
  });
});

describe("Hud", () => {
  it("shows the defaults until progress exists, and the back button only when asked", () => {
    const { rerender } = render(<Hud />);
    expect(screen.getByText("Tovalune")).toBeTruthy();
    expect(screen.getByText("World 1: Neverland")).toBeTruthy();
    expect(screen.getByText("Newcomer (Starter)")).toBeTruthy();
    expect(screen.getByText("0-day streak")).toBeTruthy();
    expect(screen.getByText("0 XP")).toBeTruthy();
    expect(screen.queryByText("Back to the map")).toBeNull();
    const onBack = vi.fn();
    rerender(
      <Hud worldNumber={3} worldTitle="Harbor Town" streakDays={4} xp={120} onBack={onBack} />,
    );
    expect(screen.getByText("World 3: Harbor Town")).toBeTruthy();
    expect(screen.queryByText("Newcomer (Starter)")).toBeNull();
    expect(screen.getByText("4-day streak")).toBeTruthy();
    expect(screen.getByText("120 XP")).toBeTruthy();
    fireEvent.click(screen.getByText("Back to the map"));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it("moves the window on a primary press outside its buttons and maximises on a double click", () => {
    const shell = fakeWindowShell();
    render(<Hud onBack={() => {}} />);
    fireEvent.mouseDown(screen.getByText("0 XP"), { button: 0, detail: 1 });
    fireEvent.mouseDown(screen.getByText("0 XP"), { button: 2, detail: 1 });
    fireEvent.mouseDown(screen.getByText("Back to the map"), { button: 0, detail: 1 });
    expect(shell.startDragging).toHaveBeenCalledTimes(1);
    fireEvent.doubleClick(screen.getByText("Tovalune"), { button: 0 });
    fireEvent.doubleClick(screen.getByText("Back to the map"), { button: 0 });
    expect(shell.toggleMaximize).toHaveBeenCalledTimes(1);
  });
});

describe("DragBar", () => {
  it("carries the drag-region attribute and moves the window", () => {
    const shell = fakeWindowShell();
    const { container } = render(<DragBar />);
    const bar = container.querySelector("[data-drag-region]");
    if (!bar) throw new Error("no drag region");
    fireEvent.mouseDown(bar, { button: 0, detail: 1 });
    fireEvent.doubleClick(bar, { button: 0 });
    expect([shell.startDragging.mock.calls.length, shell.toggleMaximize.mock.calls.length]).toEqual(
      [1, 1],
    );
  });
});

describe("LoadingCard", () => {
  it("is a status with the default text, or the given one", () => {
    const { rerender } = render(<LoadingCard />);
    expect(screen.getByRole("status").textContent).toContain("One moment…");
    rerender(<LoadingCard label="Tovalune" />);
    expect(screen.getByRole("status").textContent).toContain("Tovalune");
    expect(screen.getByRole("status").dataset.screen).toBe("loading");
  });
});
