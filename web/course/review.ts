/**
 * Review cards: the card document, the four grades, and grading through our FSRS-6 scheduler.
 * Pure: the caller passes `now` and writes the returned fields to the store.
 */
import { CardState, scheduleCard, type Rating, type SchedulerCard } from "./fsrs";

export type CardSource = "lesson" | "talk";

/** A card document of the "cards" collection, as the scheduler needs it. */
export interface CardDoc {
  readonly front: string;
  readonly back: string;
  readonly source: CardSource;
  readonly due: string;
  readonly state: number;
  readonly stability: number;
  readonly difficulty: number;
  readonly reps: number;
  readonly lapses: number;
  readonly last_review?: string;
  readonly at: string;
}

/** The fields that grading sets on the stored card. */
export interface GradedFields {
  readonly due: string;
  readonly state: CardState;
  readonly stability: number;
  readonly difficulty: number;
  readonly reps: number;
  readonly lapses: number;
  readonly last_review: string;
}

export interface ReviewGrade {
  readonly rating: Rating;
  readonly label: string;
  readonly tone: "again" | "hard" | "good" | "easy";
}

/** The grades in button order. */
export const REVIEW_GRADES: readonly ReviewGrade[] = [
  { rating: 1, label: "Again", tone: "again" },
  { rating: 2, label: "Hard", tone: "hard" },
  { rating: 3, label: "Good", tone: "good" },
  { rating: 4, label: "Easy", tone: "easy" },
];

/** A card for insertion, due at once. */
export function newCard(front: string, back: string, source: CardSource, now: Date): CardDoc {
  const at = now.toISOString();
  return {
    front,
    back,
    source,
    due: at,
    state: CardState.New,
    stability: 0,
    difficulty: 0,
    reps: 0,
    lapses: 0,
    at,
  };
}

/** The front of a card made from a sentence the coach rewrote. */
export function talkCardFront(said: string): string {
  return `Say it better: "${said}"`;
}

function parseTime(text: string, field: string): Date {
  const t = new Date(text);
  if (Number.isNaN(t.getTime())) throw new Error(`review: the card's ${field} is not a time`);
  return t;
}

function count(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) && n >= 0 ? Math.floor(n) : 0;
}

function number(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** The scheduler's card rebuilt from a document; the step position is not stored and starts at 0. */
export function schedulerCard(card: CardDoc): SchedulerCard {
  const state = Number(card.state);
  const known = state === 1 || state === 2 || state === 3 ? state : CardState.New;
  return {
    due: parseTime(card.due, "due"),
    state: known,
    stability: number(card.stability),
    difficulty: number(card.difficulty),
    reps: count(card.reps),
    lapses: count(card.lapses),
    lastReview:
      card.last_review === undefined ? undefined : parseTime(card.last_review, "last review"),
    step: 0,
  };
}

/** The fields after grading the card with `rating` at `now`. */
export function gradeCard(card: CardDoc, rating: Rating, now: Date): GradedFields {
  const next = scheduleCard(schedulerCard(card), now, rating);
  return {
    due: next.due.toISOString(),
    state: next.state,
    stability: next.stability,
    difficulty: next.difficulty,
    reps: next.reps,
    lapses: next.lapses,
    last_review: now.toISOString(),
  };
}

/** The due time each grade would give at `now`, in button order. */
export function previewDues(card: CardDoc, now: Date): Record<Rating, Date> {
  const rebuilt = schedulerCard(card);
  return {
    1: scheduleCard(rebuilt, now, 1).due,
    2: scheduleCard(rebuilt, now, 2).due,
    3: scheduleCard(rebuilt, now, 3).due,
    4: scheduleCard(rebuilt, now, 4).due,
  };
}

/** The label under a grade button: "1 min", "10 min", "3 h", "4 d". */
export function previewLabel(due: Date, now: Date): string {
  const minutes = Math.round((due.getTime() - now.getTime()) / 60_000);
  if (minutes < 60) return `${Math.max(1, minutes)} min`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h`;
  return `${Math.round(hours / 24)} d`;
}
