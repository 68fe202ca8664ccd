// @vitest-environment happy-dom
import { afterEach, expect, it, vi } from "vitest";
import { scheduleSplashRemoval } from "./splash";

afterEach(() => {
  vi.useRealTimers();
});

it("marks the splash out at 700 ms and removes it 350 ms later", () => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="splash"></div><div id="root"></div>';
  scheduleSplashRemoval(document);
  const splash = () => document.getElementById("splash");
  vi.advanceTimersByTime(699);
  expect(splash()?.hasAttribute("data-out")).toBe(false);
  vi.advanceTimersByTime(1);
  expect(splash()?.hasAttribute("data-out")).toBe(true);
  vi.advanceTimersByTime(349);
  expect(splash()).not.toBeNull();
  vi.advanceTimersByTime(1);
  expect(splash()).toBeNull();
  expect(document.getElementById("root")).not.toBeNull();
});
