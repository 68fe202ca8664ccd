/**
 * Derived progress: XP totals, the day streak, cards due, study time and the level estimate. Pure
 * functions over plain document arrays; the clock and the time zone are arguments, nothing is stored.
 */
import type { LevelBand } from "./types";

/** XP granted per event; `awardXp` is the only way to grant it. */
export const XP_AWARDS = {
  exercise: 10,
  levelClear: 20,
  review: 1,
  talk: 30,
  drill: 5,
} as const;

export type XpReason = "exercise" | "level" | "review" | "talk";

/** An XP document of the "xp" collection as read; `amount` and `at` may not parse. */
export interface XpDoc {
  readonly amount?: unknown;
  readonly reason?: unknown;
  readonly at?: unknown;
}

/** The document `awardXp` inserts. */
export function xpEvent(
  amount: number,
  reason: XpReason,
  now: Date,
): { amount: number; reason: XpReason; at: string } {
  if (!Number.isFinite(amount) || amount <= 0)
    throw new Error(`progress: not an XP amount: ${amount}`);
  return { amount, reason, at: now.toISOString() };
}

function parseTime(value: unknown): number | undefined {
  if (typeof value !== "string") return undefined;
  const t = Date.parse(value);
  return Number.isNaN(t) ? undefined : t;
}

/** The XP an event grants: its amount, or 0 when that is not a finite number. */
export function xpAmount(doc: XpDoc): number {
  const n = Number(doc.amount);
  return Number.isFinite(n) ? n : 0;
}

const DAY_FORMATS = new Map<string, Intl.DateTimeFormat>();

function dayFormat(timeZone: string | undefined): Intl.DateTimeFormat {
  const key = timeZone ?? "";
  let format = DAY_FORMATS.get(key);
  if (format === undefined) {
    format = new Intl.DateTimeFormat("en-US", {
      timeZone,
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
    });
    DAY_FORMATS.set(key, format);
  }
  return format;
}

/**
 * The calendar date ("2025-03-09") of an ISO time in `timeZone` (the device's zone when absent);
 * undefined when the time does not parse.
 */
export function localDay(iso: unknown, timeZone?: string): string | undefined {
  const t = parseTime(iso);
  if (t === undefined) return undefined;
  const parts = dayFormat(timeZone).formatToParts(t);
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? "";
  return `${part("year").padStart(4, "0")}-${part("month")}-${part("day")}`;
}

/**
 * The day before a day key. Keys are calendar dates, so stepping at noon of that date keeps clear of
 * daylight-saving edges: no day is skipped or counted twice.
 */
function dayBefore(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  const noon = Date.UTC(y ?? 0, (m ?? 1) - 1, d ?? 1, 12);
  return new Date(noon - 86_400_000).toISOString().slice(0, 10);
}

/**
 * Consecutive played days ending today, or ending yesterday when today has not been played yet (so a
 * streak lasts until the day without play is over).
 */
export function streakDays(days: Iterable<string>, today: string): number {
  const played = new Set(days);
  let day = played.has(today) ? today : dayBefore(today);
  let streak = 0;
  while (played.has(day)) {
    streak += 1;
    day = dayBefore(day);
  }
  return streak;
}

export interface XpTotals {
  readonly xp: number;
  readonly xpToday: number;
  readonly playedToday: boolean;
  readonly streak: number;
}

/** Total XP, today's XP, whether today was played and the streak, with today taken at `now`. */
export function xpTotals(events: readonly XpDoc[], now: Date, timeZone?: string): XpTotals {
  const today = localDay(now.toISOString(), timeZone) ?? "";
  const days = new Set<string>();
  let xp = 0;
  let xpToday = 0;
  for (const event of events) {
    const amount = xpAmount(event);
    xp += amount;
    const day = localDay(event.at, timeZone);
    if (day === undefined) continue;
    days.add(day);
    if (day === today) xpToday += amount;
  }
  return { xp, xpToday, playedToday: days.has(today), streak: streakDays(days, today) };
}

/** Cards whose `due` is at or before `instant`; a due time that does not parse is not due. */
export function dueCount(cards: readonly { readonly due?: unknown }[], instant: Date): number {
  const limit = instant.getTime();
  return cards.filter((card) => {
    const due = parseTime(card.due);
    return due !== undefined && due <= limit;
  }).length;
}

/** A talk document as study time reads it. */
export interface TalkDoc {
  readonly turns?: unknown;
}

const XP_SESSION_GAP_MS = 5 * 60_000;
const XP_ALONE_MS = 60_000;

/**
 * Seconds of study: each XP event stands for the time since the previous one when that was at most
 * 5 minutes earlier, else for the minute before it; each talk for its first to its last turn. Time
 * covered twice counts once.
 */
export function studySeconds(xpTimes: readonly unknown[], talks: readonly TalkDoc[]): number {
  const intervals: [number, number][] = [];
  const times = xpTimes.flatMap((t) => parseTime(t) ?? []).sort((a, b) => a - b);
  times.forEach((t, i) => {
    const previous = times[i - 1];
    const start =
      previous !== undefined && t - previous <= XP_SESSION_GAP_MS ? previous : t - XP_ALONE_MS;
    intervals.push([start, t]);
  });
  for (const talk of talks) {
    const turns = Array.isArray(talk.turns) ? (talk.turns as unknown[]) : [];
    const turnTimes = turns.flatMap((turn) =>
      typeof turn === "object" && turn !== null
        ? (parseTime((turn as { at?: unknown }).at) ?? [])
        : [],
    );
    if (turnTimes.length >= 2) intervals.push([Math.min(...turnTimes), Math.max(...turnTimes)]);
  }
  intervals.sort((a, b) => a[0] - b[0]);
  let total = 0;
  let covered = -Infinity;
  for (const [start, end] of intervals) {
    const from = Math.max(start, covered);
    if (end > from) total += end - from;
    covered = Math.max(covered, end);
  }
  return Math.round(total / 1000);
}

/** Study time as the learner reads it: "45 min", "2 h", "1 h 5 min". */
export function studyTimeText(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} h` : `${hours} h ${rest} min`;
}

/** Weight of a level's stars in a band's score. */
const STAR_WEIGHTS: readonly number[] = [0, 0.6, 0.85, 1];

function starWeight(stars: unknown): number {
  const n = Number(stars);
  if (!Number.isFinite(n)) return 0;
  return STAR_WEIGHTS[Math.round(Math.min(Math.max(n, 0), 3))] ?? 0;
}

export interface LevelEstimate {
  readonly band: LevelBand;
  /** Index of `band` in the band list. */
  readonly index: number;
  /** The band after it; undefined after the last band that has levels. */
  readonly next?: LevelBand;
  /** Progress in `band`, 0 to 1. */
  readonly progress: number;
}

/** Hours of study that give the full time bonus. */
const STUDY_HOURS_FOR_BONUS = 20;

/**
 * Where the learner stands on the level bands, from the stars of each level (by level id) and the
 * study time. Up to a quarter of a band's missing part can come from time spent.
 */
export function levelEstimate(
  bands: readonly LevelBand[],
  stars: Readonly<Record<string, unknown>>,
  seconds: number,
): LevelEstimate {
  const scored = bands.flatMap((band, index) => {
    if (band.levels.length === 0) return [];
    const sum = band.levels.reduce((total, id) => total + starWeight(stars[id]), 0);
    const score = Math.min(1, sum / (band.levels.length * (band.pass ?? 0.8)));
    return [{ band, index, score }];
  });
  let at = 0;
  scored.forEach((entry, i) => {
    if (entry.score >= 0.25) at = i;
  });
  while (scored[at]?.score === 1 && at < scored.length - 1) at += 1;
  const reached = scored[at];
  if (reached === undefined) throw new Error("progress: no level band has levels");
  const hours = Math.max(0, seconds) / 3600;
  const time = Math.min(1, hours / STUDY_HOURS_FOR_BONUS);
  const progress = reached.score === 1 ? 1 : reached.score + (1 - reached.score) * 0.25 * time;
  const next = scored[at + 1]?.band;
  return {
    band: reached.band,
    index: reached.index,
    ...(next === undefined ? {} : { next }),
    progress,
  };
}
