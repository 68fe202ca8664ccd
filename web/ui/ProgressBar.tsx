export interface ProgressBarProps {
  /** From 0 to 1; values outside are clamped. */
  value: number;
  /** Fill colour; the theme's green when absent. */
  color?: string;
  label?: string;
}

/** Whole percent of a 0..1 value, clamped; NaN counts as 0. */
export function progressPercent(value: number): number {
  const v = Number.isNaN(value) ? 0 : Math.min(1, Math.max(0, value));
  return Math.round(v * 100);
}

export function ProgressBar({ value, color, label }: ProgressBarProps) {
  const pct = progressPercent(value);
  return (
    <div
      className="px-progress"
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={pct}
      aria-label={label}
    >
      <div className="px-progress__fill" style={{ width: `${pct}%`, background: color }} />
    </div>
  );
}
