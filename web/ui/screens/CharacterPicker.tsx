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
        <ChoiceGroup
          label="I am a"
          options={[
            ["man", "Man"],
            ["woman", "Woman"],
          ]}
          chosen={gender}
          onChoose={(value) => store && setGender(store, value).catch(report)}
        />
        <ChoiceGroup
          label="My age"
          options={[
            ["adult", "Adult"],
            ["child", "Child"],
          ]}
          chosen={age}
          onChoose={(value) => store && setAge(store, value).catch(report)}
        />
      </div>
    </div>
  );
}

interface ChoiceGroupProps<T extends string> {
  label: string;
  options: readonly (readonly [T, string])[];
  chosen: T;
  onChoose: (value: T) => void;
}

/** A named row of buttons of which one is pressed. */
function ChoiceGroup<T extends string>({ label, options, chosen, onChoose }: ChoiceGroupProps<T>) {
  return (
    <div role="group" aria-label={label} className="character-picker__group">
      <span className="character-picker__label">{label}</span>
      {options.map(([value, text]) => (
        <button
          key={value}
          type="button"
          className="choice"
          aria-pressed={chosen === value}
          onClick={() => onChoose(value)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}
