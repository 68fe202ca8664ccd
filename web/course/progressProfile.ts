/**
 * The learner profile ("profile" collection, id "me"): defaults for absent fields, the country guess,
 * and the single-field updates that screens write with update-with-upsert.
 */
import { COUNTRY_ZONES } from "./countryZones";
import { WORLDS } from "./worlds";

/** The profile document as stored; any field may be absent or of the wrong type. */
export interface ProfileDoc {
  readonly world?: unknown;
  readonly visited?: unknown;
  readonly stages?: unknown;
  readonly gender?: unknown;
  readonly age?: unknown;
  readonly country?: unknown;
  readonly country_by?: unknown;
  readonly night?: unknown;
}

export interface Profile {
  readonly world: string;
  /** Always holds "w0" and "w1". */
  readonly visited: readonly string[];
  readonly stages: readonly string[];
  readonly gender: "man" | "woman";
  readonly age: "adult" | "child";
  readonly country: string;
  readonly countryBy?: "learner" | "device";
  readonly night: boolean;
}

/** Worlds that always count as visited. */
export const ALWAYS_VISITED: readonly string[] = ["w0", "w1"];

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

function union(...lists: readonly (readonly string[])[]): string[] {
  return [...new Set(lists.flat())];
}

const ZONE_COUNTRY: ReadonlyMap<string, string> = new Map(
  Object.entries(COUNTRY_ZONES).flatMap(([code, zones]) => zones.map((zone) => [zone, code])),
);

/**
 * The country of the device: its time zone's country; else the region of the first preferred language
 * that has one ("pt-BR"); else "BR".
 */
export function guessCountry(timeZone: string | undefined, languages: readonly string[]): string {
  const byZone = timeZone === undefined ? undefined : ZONE_COUNTRY.get(timeZone);
  if (byZone !== undefined) return byZone;
  for (const language of languages) {
    const region = /[-_]([a-z]{2})\b/i.exec(language)?.[1];
    if (region !== undefined) return region.toUpperCase();
  }
  return "BR";
}

/** The profile with every absent or unreadable field at its default; `guess` is `guessCountry`'s. */
export function readProfile(doc: ProfileDoc | undefined, guess: string): Profile {
  const world = typeof doc?.world === "string" ? doc.world : "w0";
  const countryBy =
    doc?.country_by === "learner" || doc?.country_by === "device" ? doc.country_by : undefined;
  const picked = countryBy === "learner" && typeof doc?.country === "string";
  return {
    world,
    visited: union(ALWAYS_VISITED, strings(doc?.visited)),
    stages: strings(doc?.stages),
    gender: doc?.gender === "woman" ? "woman" : "man",
    age: doc?.age === "child" ? "child" : "adult",
    country: picked ? (doc.country as string) : guess,
    ...(countryBy === undefined ? {} : { countryBy }),
    night: doc?.night !== false,
  };
}

/** The fields `setCurrentWorld` writes: the world, and the world added to `visited`. */
export function currentWorldFields(
  doc: ProfileDoc | undefined,
  worldId: string,
): { world: string; visited: string[] } {
  if (!WORLDS.some((w) => w.id === worldId)) throw new Error(`progress: no world "${worldId}"`);
  return { world: worldId, visited: union(ALWAYS_VISITED, strings(doc?.visited), [worldId]) };
}

/** The field `acknowledgeStage` writes: the stage id added to `stages`. */
export function acknowledgedStageFields(
  doc: ProfileDoc | undefined,
  stageId: string,
): { stages: string[] } {
  return { stages: union(strings(doc?.stages), [stageId]) };
}

/**
 * The fields the map stores when the country was not picked by the learner and differs from the guess;
 * undefined when nothing needs storing.
 */
export function deviceCountryFields(
  doc: ProfileDoc | undefined,
  guess: string,
): { country: string; country_by: "device" } | undefined {
  if (doc?.country_by === "learner" || doc?.country === guess) return undefined;
  return { country: guess, country_by: "device" };
}
