/** The main window's route model and the pure rules of moving between routes. */

import { findLevel, type TravelKind } from "../course";

export interface Travel {
  kind: TravelKind;
  /** World id the journey starts from. */
  from: string;
  /** World ids the learner may travel to. */
  options: string[];
}

/** The lesson result record; its shape belongs to the lesson screen. */
export type LessonResult = Record<string, unknown>;

export type Route =
  | { name: "map" }
  | { name: "lesson"; levelId: string; only?: string[] }
  | { name: "result"; result: LessonResult }
  | { name: "review" }
  | { name: "talk"; topicId?: string; levelId?: string; travel?: Travel }
  | { name: "settings" };

export type RouteName = Route["name"];

export const ROUTE_NAMES: readonly RouteName[] = [
  "map",
  "lesson",
  "result",
  "review",
  "talk",
  "settings",
];

export type CurtainAct = "jump" | "dance" | "bike" | "talk";

export const CURTAIN_ACTS: readonly CurtainAct[] = ["jump", "dance", "bike", "talk"];

/** What the transition card shows and for how long. */
export interface CurtainScene {
  act: CurtainAct;
  label: string;
  ms: number;
}

/** The route is committed this long after the curtain appears, when it covers the window. */
export const COMMIT_DELAY_MS = 260;
export const CURTAIN_MS_TO_PLAY = 2500;
export const CURTAIN_MS_TO_MAP = 1700;

/** The route that plays a level: a talk for talk and boss levels, else a lesson (also for unknown ids). */
export function routeForLevel(levelId: string): Route {
  const level = findLevel(levelId)?.level;
  if (level && (level.kind === "talk" || level.kind === "boss")) {
    return level.topicId === undefined
      ? { name: "talk", levelId }
      : { name: "talk", topicId: level.topicId, levelId };
  }
  return { name: "lesson", levelId };
}

/** The title of the level with this id, from the course. */
export const courseLevelTitle: LevelTitleLookup = (levelId) => findLevel(levelId)?.level.title;

/** Looks up a level's title; undefined when the id names no level. */
export type LevelTitleLookup = (levelId: string) => string | undefined;

function isTopicTalk(route: Route): boolean {
  return (
    route.name === "talk" &&
    (route.topicId !== undefined || route.levelId !== undefined || route.travel !== undefined)
  );
}

/** The curtain text for a move from `current` to `next`, or null when the move shows no curtain. */
export function curtainLabel(
  current: Route,
  next: Route,
  levelTitle: LevelTitleLookup,
): string | null {
  if (next.name === "lesson") {
    if (next.only !== undefined) return "Practice time!";
    return levelTitle(next.levelId) ?? "Lesson";
  }
  if (isTopicTalk(next)) {
    const title =
      next.name === "talk" && next.levelId !== undefined ? levelTitle(next.levelId) : undefined;
    return title ?? "Time to talk!";
  }
  if (next.name === "map") {
    const fromPlay =
      current.name === "lesson" ||
      current.name === "result" ||
      (current.name === "talk" && (current.topicId !== undefined || current.travel !== undefined));
    if (fromPlay) return "Back to the map";
  }
  return null;
}

/** How long the curtain stays for a move to `next`. */
export function curtainMs(next: Route): number {
  return next.name === "lesson" || next.name === "talk" ? CURTAIN_MS_TO_PLAY : CURTAIN_MS_TO_MAP;
}

/** One act chosen uniformly from `random()` in [0, 1). */
export function pickAct(random: () => number): CurtainAct {
  const i = Math.min(CURTAIN_ACTS.length - 1, Math.floor(random() * CURTAIN_ACTS.length));
  return CURTAIN_ACTS[i] ?? "jump";
}

/**
 * The route a "navigate" request from the native side asks for, or null for a payload this page does not know.
 * "lesson" means today's level, which the caller finds.
 */
export function routeForNavigate(payload: unknown, todaysLevelId: () => string): Route | null {
  switch (payload) {
    case "lesson":
      return routeForLevel(todaysLevelId());
    case "review":
    case "talk":
    case "map":
    case "settings":
      return { name: payload };
    default:
      return null;
  }
}
