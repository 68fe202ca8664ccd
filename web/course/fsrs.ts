/**
 * FSRS-6 spaced-repetition scheduling: the memory model (stability, difficulty, the forgetting curve with
 * its trainable decay, same-day short-term stability) and the short learning and relearning steps.
 *
 * Pure: the review time is always an argument, and cards are plain values.
 */

/** The 21 published FSRS-6 default parameters, w0 to w20 (w20 is the decay of the forgetting curve). */
export const FSRS6_DEFAULT_WEIGHTS: readonly number[] = [
  0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796, 1.4835,
  0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542,
];

/** Card states, as stored in a card document. */
export const CardState = { New: 0, Learning: 1, Review: 2, Relearning: 3 } as const;
export type CardState = (typeof CardState)[keyof typeof CardState];

/** Ratings 1 to 4: Again, Hard, Good, Easy. */
export type Rating = 1 | 2 | 3 | 4;

export interface FsrsSettings {
  readonly weights: readonly number[];
  readonly desiredRetention: number;
  /** Longest interval in days. */
  readonly maximumInterval: number;
  /** Same-day reviews update stability with the FSRS-6 short-term formula. */
  readonly shortTerm: boolean;
  readonly learningStepsMinutes: readonly number[];
  readonly relearningStepsMinutes: readonly number[];
}

/** One scheduler for the whole application: every setting at its default, no fuzz. */
export const FSRS_SETTINGS: FsrsSettings = {
  weights: FSRS6_DEFAULT_WEIGHTS,
  desiredRetention: 0.9,
  maximumInterval: 36500,
  shortTerm: true,
  learningStepsMinutes: [1, 10],
  relearningStepsMinutes: [10],
};

/** The scheduler's view of a card. `step` is the position in the (re)learning steps. */
export interface SchedulerCard {
  readonly due: Date;
  readonly state: CardState;
  readonly stability: number;
  readonly difficulty: number;
  readonly reps: number;
  readonly lapses: number;
  readonly lastReview?: Date;
  readonly step: number;
}

export interface MemoryState {
  readonly stability: number;
  readonly difficulty: number;
}

const STABILITY_MIN = 0.001;
const STABILITY_MAX = 36500;
const INITIAL_STABILITY_MIN = 0.1;
const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;

function clamp(value: number, min: number, max: number): number {
  return Math.min(Math.max(value, min), max);
}

/**
 * Each step of the memory model is kept to 8 decimals, as the reference scheduler does, so that stored
 * cards read back exactly as they were computed and schedules agree across implementations.
 */
function round8(value: number): number {
  return Math.round(value * 1e8) / 1e8;
}

function weight(settings: FsrsSettings, i: number): number {
  const w = settings.weights[i];
  if (w === undefined) throw new Error(`fsrs: parameter w${i} is missing`);
  return w;
}

/** The decay of the forgetting curve and the factor that makes R(S, S) = 0.9. */
export function decayAndFactor(settings: FsrsSettings): { decay: number; factor: number } {
  const decay = -weight(settings, 20);
  return { decay, factor: round8(Math.pow(0.9, 1 / decay) - 1) };
}

/** Probability of recall after `elapsedDays` at stability `stability`. */
export function retrievability(
  settings: FsrsSettings,
  elapsedDays: number,
  stability: number,
): number {
  const { decay, factor } = decayAndFactor(settings);
  return round8(Math.pow(1 + (factor * elapsedDays) / stability, decay));
}

function initialStability(settings: FsrsSettings, rating: Rating): number {
  return Math.max(weight(settings, rating - 1), INITIAL_STABILITY_MIN);
}

/** D0(G) before clamping; mean reversion pulls toward D0(Easy) unclamped. */
function rawInitialDifficulty(settings: FsrsSettings, rating: Rating): number {
  return round8(weight(settings, 4) - Math.exp((rating - 1) * weight(settings, 5)) + 1);
}

function initialDifficulty(settings: FsrsSettings, rating: Rating): number {
  return clamp(rawInitialDifficulty(settings, rating), 1, 10);
}

function nextDifficulty(settings: FsrsSettings, difficulty: number, rating: Rating): number {
  const delta = -weight(settings, 6) * (rating - 3);
  // Linear damping: changes shrink as difficulty approaches 10.
  const damped = difficulty + round8((delta * (10 - difficulty)) / 9);
  const w7 = weight(settings, 7);
  const reverted = round8(w7 * rawInitialDifficulty(settings, 4) + (1 - w7) * damped);
  return clamp(reverted, 1, 10);
}

function recallStability(
  settings: FsrsSettings,
  d: number,
  s: number,
  r: number,
  rating: Rating,
): number {
  const hardPenalty = rating === 2 ? weight(settings, 15) : 1;
  const easyBonus = rating === 4 ? weight(settings, 16) : 1;
  const increase =
    Math.exp(weight(settings, 8)) *
    (11 - d) *
    Math.pow(s, -weight(settings, 9)) *
    (Math.exp(weight(settings, 10) * (1 - r)) - 1) *
    hardPenalty *
    easyBonus;
  return clamp(round8(s * (1 + increase)), STABILITY_MIN, STABILITY_MAX);
}

function forgetStability(settings: FsrsSettings, d: number, s: number, r: number): number {
  const forgotten =
    weight(settings, 11) *
    Math.pow(d, -weight(settings, 12)) *
    (Math.pow(s + 1, weight(settings, 13)) - 1) *
    Math.exp(weight(settings, 14) * (1 - r));
  // A lapse never leaves the card more stable than it was (less the short-term allowance): the
  // smaller of the two wins, and only then the floor applies, so many lapses keep lowering it.
  const ceiling = settings.shortTerm
    ? s / Math.exp(weight(settings, 17) * weight(settings, 18))
    : s;
  const bounded = round8(clamp(forgotten, STABILITY_MIN, STABILITY_MAX));
  return Math.min(Math.max(round8(ceiling), STABILITY_MIN), bounded);
}

function shortTermStability(settings: FsrsSettings, s: number, rating: Rating): number {
  let increase =
    Math.exp(weight(settings, 17) * (rating - 3 + weight(settings, 18))) *
    Math.pow(s, -weight(settings, 19));
  // Only Again on the same day can lower stability.
  if (rating >= 2) increase = Math.max(increase, 1);
  return clamp(round8(s * increase), STABILITY_MIN, STABILITY_MAX);
}

/** The memory state after a rating given `elapsedDays` whole days after the last review. */
export function nextMemoryState(
  settings: FsrsSettings,
  memory: MemoryState | null,
  elapsedDays: number,
  rating: Rating,
): MemoryState {
  // A card without a memory state yet (a new one, or one stored without a stability) starts from
  // its first rating: the formulas below need a stability above 0.
  if (memory === null || !(memory.stability > 0)) {
    return {
      stability: initialStability(settings, rating),
      difficulty: initialDifficulty(settings, rating),
    };
  }
  const { stability: s, difficulty: d } = memory;
  const difficulty = nextDifficulty(settings, d, rating);
  if (elapsedDays === 0 && settings.shortTerm) {
    return { stability: shortTermStability(settings, s, rating), difficulty };
  }
  const r = retrievability(settings, elapsedDays, s);
  const stability =
    rating === 1 ? forgetStability(settings, d, s, r) : recallStability(settings, d, s, r, rating);
  return { stability, difficulty };
}

/** Whole days of an interval: stability scaled for the desired retention, rounded, 1 to the maximum. */
export function intervalDays(settings: FsrsSettings, stability: number): number {
  const { decay, factor } = decayAndFactor(settings);
  const modifier = round8((Math.pow(settings.desiredRetention, 1 / decay) - 1) / factor);
  return clamp(Math.round(stability * modifier), 1, settings.maximumInterval);
}

/** Calendar days between two instants, both taken as UTC dates. */
export function utcDaysBetween(from: Date, to: Date): number {
  const day = (t: Date) => Date.UTC(t.getUTCFullYear(), t.getUTCMonth(), t.getUTCDate());
  return Math.round((day(to) - day(from)) / DAY_MS);
}

/** Minutes until the next step for a rating at step `step`, or undefined when the card graduates. */
function stepMinutes(
  steps: readonly number[],
  step: number,
  rating: Rating,
): { minutes: number; step: number } | undefined {
  const current = steps[step];
  if (current === undefined) return undefined;
  const first = steps[0] ?? current;
  switch (rating) {
    case 1:
      return { minutes: first, step: 0 };
    case 2: {
      // Hard repeats the current step; on the first step it sits half-way to the next one,
      // or at one and a half times a single step.
      if (step > 0) return { minutes: current, step };
      const second = steps[1];
      return { minutes: second === undefined ? current * 1.5 : (current + second) / 2, step };
    }
    case 3: {
      const next = steps[step + 1];
      return next === undefined ? undefined : { minutes: next, step: step + 1 };
    }
    case 4:
      return undefined;
  }
}

function addMinutes(t: Date, minutes: number): Date {
  return new Date(t.getTime() + Math.round(minutes * MINUTE_MS));
}

function addDays(t: Date, days: number): Date {
  return new Date(t.getTime() + days * DAY_MS);
}

/** The card after grading it with `rating` at `now`. */
export function scheduleCard(
  card: SchedulerCard,
  now: Date,
  rating: Rating,
  settings: FsrsSettings = FSRS_SETTINGS,
): SchedulerCard {
  const isNew = card.state === CardState.New;
  // A last review on a later day (graded on a device whose clock runs ahead) counts as today:
  // a negative elapsed time has no recall probability and would leave the card without stability.
  const elapsedDays =
    isNew || card.lastReview === undefined ? 0 : Math.max(0, utcDaysBetween(card.lastReview, now));
  const memory = nextMemoryState(
    settings,
    isNew ? null : { stability: card.stability, difficulty: card.difficulty },
    elapsedDays,
    rating,
  );
  const graded = { ...memory, reps: card.reps + 1, lapses: card.lapses, lastReview: now };
  const inSteps = (
    fields: typeof graded,
    state: CardState,
    next: { minutes: number; step: number },
  ) => ({ ...fields, state, due: addMinutes(now, next.minutes), step: next.step }) as const;
  const toReview = (fields: typeof graded, days: number): SchedulerCard => ({
    ...fields,
    state: CardState.Review,
    due: addDays(now, days),
    step: 0,
  });

  switch (card.state) {
    case CardState.New:
    case CardState.Learning: {
      const next = stepMinutes(settings.learningStepsMinutes, isNew ? 0 : card.step, rating);
      return next === undefined
        ? toReview(graded, intervalDays(settings, memory.stability))
        : inSteps(graded, CardState.Learning, next);
    }
    case CardState.Relearning: {
      const next = stepMinutes(settings.relearningStepsMinutes, card.step, rating);
      return next === undefined
        ? toReview(graded, intervalDays(settings, memory.stability))
        : inSteps(graded, CardState.Relearning, next);
    }
    case CardState.Review: {
      if (rating !== 1)
        return toReview(graded, reviewIntervalDays(settings, card, elapsedDays, rating));
      const lapsed = { ...graded, lapses: card.lapses + 1 };
      const next = stepMinutes(settings.relearningStepsMinutes, 0, rating);
      return next === undefined
        ? toReview(lapsed, intervalDays(settings, memory.stability))
        : inSteps(lapsed, CardState.Relearning, next);
    }
  }
}

/**
 * A Review card's interval for Hard, Good or Easy: the three are worked out together so that Hard is
 * no longer than Good, Good at least a day longer than Hard and Easy at least a day longer than Good.
 */
function reviewIntervalDays(
  settings: FsrsSettings,
  card: SchedulerCard,
  elapsedDays: number,
  rating: Rating,
): number {
  const memory = { stability: card.stability, difficulty: card.difficulty };
  const interval = (r: Rating) =>
    intervalDays(settings, nextMemoryState(settings, memory, elapsedDays, r).stability);
  let hard = interval(2);
  let good = interval(3);
  let easy = interval(4);
  hard = Math.min(hard, good);
  good = Math.max(good, hard + 1);
  easy = Math.max(easy, good + 1);
  const capped = { 2: hard, 3: good, 4: easy } as const;
  return Math.min(capped[rating as 2 | 3 | 4], settings.maximumInterval);
}
