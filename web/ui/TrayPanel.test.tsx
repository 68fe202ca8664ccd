// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TrayState } from "../course";
import { TrayPanel, trayRows, trayStatus } from "./TrayPanel";
import { fakeShell } from "./test-shell";

const state = (over: Partial<TrayState> = {}): TrayState => ({
  streak: 3,
  playedToday: true,
  xp: 120,
  xpToday: 30,
  due: 5,
  world: "Neverland",
  level: "Hello!",
  ...over,
});

// A stand-in ResizeObserver whose callbacks the test runs by hand.
const observers: (() => void)[] = [];
class FakeResizeObserver {
  constructor(private readonly callback: () => void) {}
  observe() {
    observers.push(this.callback);
    this.callback();
  }
  disconnect() {
    observers.splice(observers.indexOf(this.callback), 1);
  }
}

beforeEach(() => {
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  observers.length = 0;
});

function mount() {
  const t = fakeShell();
  render(<TrayPanel shell={t.shell} />);
  return t;
}

const actionsSent = (shell: ReturnType<typeof fakeShell>["shell"]) =>
  vi
    .mocked(shell.invoke)
    .mock.calls.filter(([command]) => command === "tray_action")
    .map(([, args]) => (args as { action: string }).action);

describe("trayStatus", () => {
  it.each([
    ["no state", null, "idle", "Loading…"],
    ["played today", state(), "done", "3-day streak, done for today"],
    ["not yet today", state({ playedToday: false }), "todo", "3-day streak, play today to keep it"],
    [
      "no streak",
      state({ streak: 0, playedToday: false }),
      "idle",
      "No streak yet, play one level",
    ],
    ["played, first day", state({ streak: 1 }), "done", "1-day streak, done for today"],
  ] as const)("%s", (_name, given, tone, text) => {
    expect(trayStatus(given)).toEqual({ tone, text });
  });
});

describe("trayRows", () => {
  it("shows XP of today in brackets, two spaces after the total", () => {
    expect(trayRows(state())).toEqual([
      ["World", "Neverland"],
      ["Next level", "Hello!"],
      ["XP", "120  (+30 today)"],
      ["Cards due", "5"],
    ]);
  });
  it("shows the total alone without XP today, 0 due as 0 and empty titles as …", () => {
    expect(trayRows(state({ xpToday: 0, due: 0, world: "", level: "" }))).toEqual([
      ["World", "…"],
      ["Next level", "…"],
      ["XP", "120"],
      ["Cards due", "0"],
    ]);
  });
  it("shows … everywhere before the first state", () => {
    expect(trayRows(null).map(([, v]) => v)).toEqual(["…", "…", "…", "…"]);
  });
});

describe("TrayPanel", () => {
  it("asks for the state at start and on every opening, and shows what arrives", () => {
    const { shell, fire } = mount();
    expect(shell.emit).toHaveBeenCalledWith("tray-ask");
    expect(screen.getByRole("status").textContent).toBe("Loading…");
    fire("tray-state", state({ playedToday: false }));
    const status = screen.getByRole("status");
    expect(status.textContent).toBe("3-day streak, play today to keep it");
    expect(status.getAttribute("data-tone")).toBe("todo");
    const terms = screen.getAllByRole("term").map((e) => e.textContent);
    const values = screen.getAllByRole("definition").map((e) => e.textContent);
    expect(terms).toEqual(["World", "Next level", "XP", "Cards due"]);
    expect(values).toEqual(["Neverland", "Hello!", "120  (+30 today)", "5"]);
    vi.mocked(shell.emit).mockClear();
    fire("tray-open");
    expect(shell.emit).toHaveBeenCalledWith("tray-ask");
    expect(document.activeElement?.classList.contains("tray")).toBe(true);
  });

  it("puts the due count on the review button only when cards are due", () => {
    const { fire } = mount();
    fire("tray-state", state({ due: 5 }));
    const review = screen.getByRole("button", { name: "Review cards, 5 due" });
    expect(review.querySelector("[data-badge]")?.textContent).toBe("5");
    fire("tray-state", state({ due: 0 }));
    const plain = screen.getByRole("button", { name: "Review cards" });
    expect(plain.querySelector("[data-badge]")).toBeNull();
  });

  it("sends each action's command", () => {
    const { shell } = mount();
    const buttons: [string | RegExp, string][] = [
      [/^Tovalune/, "map"],
      ["Play today's level", "lesson"],
      ["Review cards", "review"],
      ["Talk now", "talk"],
      ["Settings…", "settings"],
      ["Quit Tovalune", "quit"],
    ];
    for (const [name] of buttons) fireEvent.click(screen.getByRole("button", { name }));
    expect(actionsSent(shell)).toEqual(buttons.map(([, action]) => action));
  });

  it("shows the key hints of this desktop", () => {
    mount();
    const hint = (name: string) =>
      within(screen.getByRole("button", { name })).queryByText(/Ctrl/)?.textContent ?? null;
    expect(hint("Play today's level")).toBe("Ctrl+Alt+L");
    expect(hint("Talk now")).toBe("Ctrl+Alt+T");
    expect(hint("Quit Tovalune")).toBe("Ctrl+Q");
    expect(hint("Settings…")).toBeNull();
  });

  it("Escape closes; Ctrl+Q in either case quits and keeps the key from the page", () => {
    const { shell } = mount();
    fireEvent.keyDown(window, { key: "Escape" });
    const lower = new KeyboardEvent("keydown", { key: "q", ctrlKey: true, cancelable: true });
    const upper = new KeyboardEvent("keydown", { key: "Q", ctrlKey: true, cancelable: true });
    const bare = new KeyboardEvent("keydown", { key: "q", cancelable: true });
    act(() => {
      window.dispatchEvent(lower);
      window.dispatchEvent(upper);
      window.dispatchEvent(bare);
    });
    expect(actionsSent(shell)).toEqual(["close", "quit", "quit"]);
    expect(lower.defaultPrevented).toBe(true);
    expect(bare.defaultPrevented).toBe(false);
  });

  it("reports its height when observation begins and on every change", () => {
    const { shell } = mount();
    const column = document.querySelector<HTMLElement>(".tray");
    if (!column) throw new Error("no panel column");
    const heights = () =>
      vi
        .mocked(shell.invoke)
        .mock.calls.filter(([command]) => command === "tray_height")
        .map(([, args]) => (args as { height: number }).height);
    Object.defineProperty(column, "offsetHeight", { configurable: true, value: 300 });
    act(() => observers.forEach((run) => run()));
    Object.defineProperty(column, "offsetHeight", { configurable: true, value: 412 });
    act(() => observers.forEach((run) => run()));
    expect(heights().slice(-2)).toEqual([300, 412]);
    expect(heights().length).toBe(3);
  });

  it("keeps going when the shell's commands fail", async () => {
    const t = fakeShell(async () => {
      throw new Error("tray_action: not available in this build");
    });
    render(<TrayPanel shell={t.shell} />);
    fireEvent.click(screen.getByRole("button", { name: "Talk now" }));
    await act(async () => {});
    expect(screen.getByRole("button", { name: "Talk now" })).toBeTruthy();
  });

  it("stops listening when taken down", () => {
    const { count } = mount();
    expect(count("tray-state")).toBe(1);
    expect(count("tray-open")).toBe(1);
    cleanup();
    expect(count("tray-state")).toBe(0);
    expect(count("tray-open")).toBe(0);
  });
});
