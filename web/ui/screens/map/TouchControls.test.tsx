// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MapView } from "../../map";
import { TouchControls } from "./TouchControls";

function fakeView() {
  return {
    setStick: vi.fn<MapView["setStick"]>(),
    setTouchRun: vi.fn<MapView["setTouchRun"]>(),
    jump: vi.fn<MapView["jump"]>(),
    toggleRide: vi.fn<MapView["toggleRide"]>(),
  };
}

function show(ride: "in" | "out" | undefined = undefined) {
  const view = fakeView();
  const get = () => view as unknown as MapView;
  const result = render(<TouchControls view={get} ride={ride} />);
  return { view, get, ...result };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the touch controls", () => {
  it("walks by the stick's offset from its centre and stops when it is let go", () => {
    const { view } = show();
    const stick = screen.getByRole("button", { name: "Walk: drag the stick" });
    // A stick of 100 px at (10, 10): its centre is (60, 60), its radius 50.
    stick.getBoundingClientRect = () => ({ left: 10, top: 10, width: 100, height: 100 }) as DOMRect;
    fireEvent.pointerDown(stick, { pointerId: 3, clientX: 60, clientY: 60 });
    expect(view.setStick).toHaveBeenLastCalledWith({ x: 0, y: 0 });
    fireEvent.pointerMove(stick, { pointerId: 3, clientX: 60, clientY: 160 });
    expect(view.setStick).toHaveBeenLastCalledWith({ x: 0, y: 1 });
    const knob = stick.querySelector<HTMLElement>(".map-touch__knob")!;
    expect(knob.style.transform).toBe("translate(0px, 34px)");
    // Another finger moving elsewhere does not steer.
    fireEvent.pointerMove(stick, { pointerId: 4, clientX: 0, clientY: 60 });
    expect(view.setStick).toHaveBeenLastCalledWith({ x: 0, y: 1 });
    fireEvent.pointerUp(stick, { pointerId: 3 });
    expect(view.setStick).toHaveBeenLastCalledWith(undefined);
    expect(knob.style.transform).toBe("translate(0px, 0px)");
  });

  it("jumps on a tap of the action button and runs while it is held", () => {
    vi.useFakeTimers();
    const { view } = show();
    const action = screen.getByRole("button", { name: "Tap to jump, hold to run" });
    fireEvent.pointerDown(action, { pointerId: 1 });
    fireEvent.pointerUp(action, { pointerId: 1 });
    expect(view.jump).toHaveBeenCalledTimes(1);
    expect(view.setTouchRun).not.toHaveBeenCalledWith(true);

    fireEvent.pointerDown(action, { pointerId: 1 });
    act(() => vi.advanceTimersByTime(250));
    expect(view.setTouchRun).toHaveBeenLastCalledWith(true);
    fireEvent.pointerUp(action, { pointerId: 1 });
    expect(view.setTouchRun).toHaveBeenLastCalledWith(false);
    expect(view.jump).toHaveBeenCalledTimes(1);
  });

  it.each([
    { ride: undefined, name: undefined },
    { ride: "in" as const, name: "Ride" },
    { ride: "out" as const, name: "Get off" },
  ])("shows the ride button as $name when the ride state is $ride", ({ ride, name }) => {
    const { view } = show(ride);
    const buttons = screen.queryAllByRole("button").map((b) => b.textContent);
    if (name === undefined) {
      expect(buttons).not.toContain("Ride");
      expect(buttons).not.toContain("Get off");
      return;
    }
    fireEvent.click(screen.getByRole("button", { name }));
    expect(view.toggleRide).toHaveBeenCalledTimes(1);
  });
});
