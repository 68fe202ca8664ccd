/** The figures of the level card in the house: the band reached, its stairs, the way on, the facts. */
import { levelEstimate } from "./progress";
import type { LevelBand } from "./types";
import { WORLDS } from "./worlds";

export type StepState = "soon" | "done" | "here" | "ahead";

export interface LevelStep {
  readonly label: string;
  readonly state: StepState;
  /** Drawn height in px. */
  readonly height: number;
}

export interface WorldCount {
  readonly id: string;
  readonly title: string;
  readonly clear: number;
  readonly total: number;
}

export interface LevelCardFigures {
  readonly band: LevelBand;
  /** The badge is drawn wider for a level text of more than two characters. */
  readonly longBadge: boolean;
  readonly steps: readonly LevelStep[];
  /** Whole percent of the way through the reached band. */
  readonly percent: number;
  readonly wayText: string;
  readonly lessons: number;
  readonly streakText: string;
  readonly worlds: readonly WorldCount[];
}

export interface LevelCardInput {
  readonly bands: readonly LevelBand[];
  /** Stars by level id. */
  readonly stars: ReadonlyMap<string, number>;
  readonly studySeconds: number;
  readonly streak: number;
  readonly clear: ReadonlySet<string>;
}

export function streakText(days: number): string {
  return days === 1 ? "1 day" : `${days} days`;
}

export function levelCardFigures(input: LevelCardInput): LevelCardFigures {
  const estimate = levelEstimate(input.bands, Object.fromEntries(input.stars), input.studySeconds);
  const percent = Math.round(Math.min(1, Math.max(0, estimate.progress)) * 100);
  const steps = input.bands.map((band, i): LevelStep => {
    const state: StepState =
      band.levels.length === 0
        ? "soon"
        : i < estimate.index
          ? "done"
          : i === estimate.index
            ? "here"
            : "ahead";
    return { label: i === 0 ? "Start" : band.level, state, height: 14 + 16 * i };
  });
  const wayText = estimate.next
    ? `${percent}% of the way to ${estimate.next.level}`
    : `${percent}% of ${estimate.band.level}, the last level of the game today`;
  const lessons = WORLDS.flatMap((w) => w.levels).filter(
    (level) => level.kind === "lesson" && (input.stars.get(level.id) ?? 0) > 0,
  ).length;
  return {
    band: estimate.band,
    longBadge: estimate.band.level.length > 2,
    steps,
    percent,
    wayText,
    lessons,
    streakText: streakText(input.streak),
    worlds: WORLDS.map((w) => ({
      id: w.id,
      title: w.title,
      clear: w.levels.filter((level) => input.clear.has(level.id)).length,
      total: w.levels.length,
    })),
  };
}
