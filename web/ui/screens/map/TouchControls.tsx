/** The map's controls on touch screens: a stick to walk, a button to jump or run, one to ride. */
import { useEffect, useRef, useState } from "react";
import { ActionPress, HOLD_TO_RUN_MS, stickReading } from "../../map";
import type { MapView, Point } from "../../map";

/** A medium tap where the device can give one; silent elsewhere. */
function haptic(): void {
  if (typeof navigator !== "undefined" && typeof navigator.vibrate === "function")
    navigator.vibrate(20);
}

/** Keeps a finger's moves on the control; a pointer already gone cannot be captured, and need not be. */
function capture(el: Element, pointerId: number): void {
  try {
    el.setPointerCapture?.(pointerId);
  } catch {
    // The press still works: its own moves and release reach the control.
  }
}

export interface TouchControlsProps {
  /** The view, when it is drawn. */
  view: () => MapView | null;
  /** The ride button's state from the view: a ride within reach, driving, or neither. */
  ride: "in" | "out" | undefined;
}

export function TouchControls({ view, ride }: TouchControlsProps) {
  const [knob, setKnob] = useState<Point>({ x: 0, y: 0 });
  const stick = useRef<{ id: number; centre: Point; radius: number } | undefined>(undefined);
  const action = useRef(new ActionPress());
  const holdTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(
    () => () => {
      clearTimeout(holdTimer.current);
      view()?.setStick(undefined);
      view()?.setTouchRun(false);
    },
    [view],
  );

  const steer = (at: Point) => {
    const s = stick.current;
    if (s === undefined) return;
    const reading = stickReading({ x: at.x - s.centre.x, y: at.y - s.centre.y }, s.radius);
    setKnob(reading.knob);
    view()?.setStick(reading.dir);
  };
  const letGo = () => {
    stick.current = undefined;
    setKnob({ x: 0, y: 0 });
    view()?.setStick(undefined);
  };
  const endPress = () => {
    clearTimeout(holdTimer.current);
    const outcome = action.current.release(performance.now());
    if (outcome === "jump") view()?.jump();
    view()?.setTouchRun(false);
  };

  return (
    <div className="map-touch" data-part="touch-controls">
      <button
        type="button"
        className="map-touch__stick"
        aria-label="Walk: drag the stick"
        onPointerDown={(e) => {
          e.preventDefault();
          capture(e.currentTarget, e.pointerId);
          const rect = e.currentTarget.getBoundingClientRect();
          stick.current = {
            id: e.pointerId,
            centre: { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 },
            radius: rect.width / 2,
          };
          steer({ x: e.clientX, y: e.clientY });
        }}
        onPointerMove={(e) => {
          if (stick.current?.id === e.pointerId) steer({ x: e.clientX, y: e.clientY });
        }}
        onPointerUp={letGo}
        onPointerCancel={letGo}
      >
        <span
          className="map-touch__knob"
          aria-hidden="true"
          style={{ transform: `translate(${Math.round(knob.x)}px, ${Math.round(knob.y)}px)` }}
        />
      </button>
      <div className="map-touch__buttons">
        {ride !== undefined && (
          <button
            type="button"
            className="px-button px-button--violet map-touch__ride"
            onClick={() => view()?.toggleRide()}
            data-ride={ride}
          >
            {ride === "out" ? "Get off" : "Ride"}
          </button>
        )}
        <button
          type="button"
          className="px-button px-button--amber map-touch__action"
          aria-label="Tap to jump, hold to run"
          onPointerDown={(e) => {
            e.preventDefault();
            capture(e.currentTarget, e.pointerId);
            action.current.press(performance.now());
            clearTimeout(holdTimer.current);
            holdTimer.current = setTimeout(() => {
              if (action.current.tick(performance.now())) {
                haptic();
                view()?.setTouchRun(true);
              }
            }, HOLD_TO_RUN_MS);
          }}
          onPointerUp={endPress}
          onPointerCancel={endPress}
          // A keyboard or a switch presses it without a pointer: that is a tap.
          onClick={(e) => {
            if (e.detail === 0) view()?.jump();
          }}
        >
          <span aria-hidden="true">▲</span>
        </button>
      </div>
    </div>
  );
}
