import { useEffect, useRef } from "react";
import { drawCharacter, playerLook } from "../map";
import { useProfile } from "../progress";

/** The learner's figure standing on the reached step, labelled "You". */
export function LevelFigure() {
  const { profile } = useProfile();
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const ctx = canvas.current?.getContext("2d");
    if (!ctx) return;
    ctx.imageSmoothingEnabled = false;
    ctx.clearRect(0, 0, 32, 52);
    drawCharacter(
      ctx,
      16,
      50,
      playerLook(profile.gender, profile.age),
      {
        facing: "down",
        walked: 0,
        moving: false,
      },
      2,
    );
  }, [profile.gender, profile.age]);
  return (
    <span className="stairs__you">
      <canvas ref={canvas} width={32} height={52} aria-hidden="true" />
      <span>You</span>
    </span>
  );
}
