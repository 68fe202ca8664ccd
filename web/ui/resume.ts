/** The offer to continue, on this device, a lesson or talk begun on another one. */
import { findLevel } from "../course";
import { routeForLevel, type Route } from "./route";

/** A "doing" document older than this is not offered. */
export const RESUME_MAX_AGE_MS = 24 * 60 * 60 * 1000;

export interface ResumeOffer {
  readonly kind: "lesson" | "talk";
  readonly text: string;
  readonly note: string;
  readonly button: string;
  /** Where "Continue" or "Start again" goes; null when nothing can be resumed. */
  readonly route: Route | null;
}

function isRoute(value: unknown): value is Route {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The offer for the "doing" document, or null when it is not one to show on this device. */
export function resumeOffer(
  doc: Record<string, unknown> | null | undefined,
  thisDevice: string | null,
  now: Date,
): ResumeOffer | null {
  if (!doc || doc.ended === true) return null;
  const kind = doc.kind;
  if (kind !== "lesson" && kind !== "talk") return null;
  if (!isRoute(doc.route)) return null;
  const at = typeof doc.at === "string" ? Date.parse(doc.at) : NaN;
  const age = now.getTime() - at;
  if (!Number.isFinite(age) || age >= RESUME_MAX_AGE_MS) return null;
  if (typeof doc.device_id !== "string" || doc.device_id === "" || doc.device_id === thisDevice)
    return null;
  const route = doc.route as Route & { levelId?: unknown };
  const levelId = typeof route.levelId === "string" ? route.levelId : undefined;
  const level = levelId === undefined ? undefined : findLevel(levelId)?.level;
  const what = level ? `the ${kind} "${level.title}"` : kind === "lesson" ? "a lesson" : "a talk";
  const target: Route | null = level
    ? routeForLevel(level.id)
    : route.name === "talk"
      ? route
      : null;
  return {
    kind,
    text: `You were in ${what} on your other device.`,
    note:
      kind === "lesson"
        ? "It opens at the exercise where you stopped."
        : "A talk starts again from its first line.",
    button: kind === "lesson" ? "Continue" : "Start again",
    route: target,
  };
}
