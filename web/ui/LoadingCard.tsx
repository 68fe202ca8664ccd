import { useEffect, useRef } from "react";
import { pageReducedMotion } from "./navigator";
import { SPRITE_H, SPRITE_W, drawWalker } from "./walker";

const SCALE = 4;
const WIDTH = 160;

export interface LoadingCardProps {
  label?: string;
}

/** A card with the walking character, a text and a running bar, shown while the app gets ready. */
export function LoadingCard({ label = "One moment…" }: LoadingCardProps) {
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const ctx = canvas.current?.getContext("2d");
    if (!ctx) return;
    ctx.imageSmoothingEnabled = false;
    const span = WIDTH + SPRITE_W * SCALE;
    const paint = (t: number) => {
      ctx.clearRect(0, 0, WIDTH, SPRITE_H * SCALE);
      const x = ((t / 25) % span) - SPRITE_W * SCALE;
      drawWalker(ctx, x, Math.floor(t / 160), SCALE);
    };
    if (pageReducedMotion()) {
      paint((WIDTH / 2 + (SPRITE_W * SCALE) / 2) * 25);
      return;
    }
    let frame = requestAnimationFrame(function step(t) {
      paint(t);
      frame = requestAnimationFrame(step);
    });
    return () => cancelAnimationFrame(frame);
  }, []);

  return (
    <div className="loading-card" role="status" data-screen="loading">
      <canvas
        ref={canvas}
        className="loading-card__walker"
        width={WIDTH}
        height={SPRITE_H * SCALE}
        aria-hidden="true"
      />
      <p className="loading-card__label">{label}</p>
      <div className="run-bar" aria-hidden="true">
        <span />
      </div>
    </div>
  );
}
