import { useEffect, useRef } from "react";
import { useAppStore } from "../appStore";
import { drawCharacter, playerLook } from "../map";
import { pageReducedMotion } from "../navigator";
import { setAge, setGender } from "../profileWrites";
import { useProfile } from "../progress";

const SCALE = 4;
const WIDTH = 24 * SCALE;
const HEIGHT = 28 * SCALE;

function report(error: unknown) {
  console.warn("profile: the figure was not stored", error);
}

/** The learner's figure walking on the spot, and the buttons that choose it. */
export function CharacterPicker() {
  const store = useAppStore();
  const { profile } = useProfile();
  const canvas = useRef<HTMLCanvasElement>(null);
  const { gender, age } = profile;

  useEffect(() => {
    const ctx = canvas.current?.getContext("2d");
    if (!ctx) return;
    ctx.imageSmoothingEnabled = false;
    const look = playerLook(gender, age);
    const paint = (walked: number, moving: boolean) => {
      ctx.clearRect(0, 0, WIDTH, HEIGHT);
      drawCharacter(ctx, WIDTH / 2, HEIGHT - 4, look, { facing: "down", walked, moving }, SCALE);
    };
    if (pageReducedMotion()) {
      paint(0, false);
      return;
    }
    let frame = requestAnimationFrame(function step(t) {
      paint(Math.floor(t / 40), true);
      frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, [gender, age]);

  return (
    <div className="character-picker">
      <canvas
        ref={canvas}
        className="character-picker__preview"
        width={WIDTH}
        height={HEIGHT}
        data-look={`${gender}-${age}`}
        aria-hidden="true"
      />
      <div className="character-picker__groups">
        <div role="group" aria-label="I am a" className="character-picker__group">
          <span className="character-picker__label">I am a</span>
          {(
            [
              ["man", "Man"],
              ["woman", "Woman"],
            ] as const
          ).map(([value, text]) => (
            <button
              key={value}
              type="button"
              className="choice"
              aria-pressed={gender === value}
              onClick={() => store && setGender(store, value).catch(report)}
            >
              {text}
            </button>
          ))}
        </div>
        <div role="group" aria-label="My age" className="character-picker__group">
          <span className="character-picker__label">My age</span>
          {(
            [
              ["adult", "Adult"],
              ["child", "Child"],
            ] as const
          ).map(([value, text]) => (
            <button
              key={value}
              type="button"
              className="choice"
              aria-pressed={age === value}
              onClick={() => store && setAge(store, value).catch(report)}
            >
              {text}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
