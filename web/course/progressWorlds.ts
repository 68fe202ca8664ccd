/**
 * Unlocking and the way through the course: level states, reachable worlds, the worlds list, the
 * stages of the first world and today's level. Pure functions over progress records and the profile.
 */
import { TRAVEL_ROUTES, type TravelKind } from "./routes";
import { stagesOf } from "./stages";
import type { Level, Stage, World } from "./types";
import { WORLDS, findWorld } from "./worlds";
import { ALWAYS_VISITED } from "./progressProfile";

/** A progress record of the "progress" collection as read: `_id` is the level id. */
export interface ProgressDoc {
  readonly _id: string;
  readonly world?: unknown;
  readonly stars?: unknown;
}

export type LevelState = "clear" | "current" | "open";

/** Map places that are always usable. */
export const ALWAYS_CLEAR_PLACES: readonly string[] = ["settings", "school", "library"];

/** Ids of the levels whose record has stars above 0 (stars read as a number). */
export function clearLevels(records: readonly ProgressDoc[]): Set<string> {
  return new Set(records.filter((r) => Number(r.stars) > 0).map((r) => r._id));
}

export function isWorldComplete(world: World, clear: ReadonlySet<string>): boolean {
  return world.levels.every((level) => clear.has(level.id));
}

/**
 * The state of every level by id: in each world the first level that is not clear is "current", the
 * others not clear are "open"; "settings", "school" and "library" are always "clear".
 */
export function levelStates(
  clear: ReadonlySet<string>,
  worlds: readonly World[] = WORLDS,
): Record<string, LevelState> {
  const states: Record<string, LevelState> = {};
  for (const world of worlds) {
    let currentGiven = false;
    for (const level of world.levels) {
      if (clear.has(level.id)) states[level.id] = "clear";
      else {
        states[level.id] = currentGiven ? "open" : "current";
        currentGiven = true;
      }
    }
  }
  for (const place of ALWAYS_CLEAR_PLACES) states[place] = "clear";
  return states;
}

/**
 * Destinations of the port or airport of the current world: those of its route already visited, or all
 * of them once the current world is complete.
 */
export function reachableWorlds(
  kind: TravelKind,
  currentWorld: string,
  visited: readonly string[],
  clear: ReadonlySet<string>,
): string[] {
  const destinations = TRAVEL_ROUTES[kind][currentWorld] ?? [];
  const world = WORLDS.find((w) => w.id === currentWorld);
  if (world !== undefined && isWorldComplete(world, clear)) return [...destinations];
  const seen = new Set([...ALWAYS_VISITED, ...visited]);
  return destinations.filter((id) => seen.has(id));
}

/** A port or airport is usable ("clear") when it reaches at least one world. */
export function travelPlaceState(
  kind: TravelKind,
  currentWorld: string,
  visited: readonly string[],
  clear: ReadonlySet<string>,
): "clear" | "locked" {
  return reachableWorlds(kind, currentWorld, visited, clear).length > 0 ? "clear" : "locked";
}

/** How to reach each world that has not been visited yet. */
export const WORLD_HINTS: Readonly<Record<string, string>> = {
  w1: "Walk over the great bridge, in the east of Neverland.",
  w2: "Clear Farm Island, then take the boat at the port.",
  w3: "Clear Harbor Town, then take a flight at the airport.",
  w4: "Clear London, then take a flight at its airport.",
  w5: "Clear London, then take a flight at its airport.",
};

export interface WorldRow {
  readonly id: string;
  /** "1. Neverland" */
  readonly heading: string;
  /** "3 of 29 places clear" */
  readonly counts: string;
  /** "here": "You are here"; "go": a "Go" button; "closed": "Closed" with `hint`. */
  readonly status: "here" | "go" | "closed";
  readonly hint?: string;
}

/** The rows of the "Worlds" list. */
export function worldsList(
  currentWorld: string,
  visited: readonly string[],
  clear: ReadonlySet<string>,
): WorldRow[] {
  const seen = new Set([...ALWAYS_VISITED, ...visited]);
  return WORLDS.map((world, i) => {
    const cleared = world.levels.filter((level) => clear.has(level.id)).length;
    const base = {
      id: world.id,
      heading: `${i + 1}. ${world.title}`,
      counts: `${cleared} of ${world.levels.length} places clear`,
    };
    if (world.id === currentWorld) return { ...base, status: "here" as const };
    if (seen.has(world.id)) return { ...base, status: "go" as const };
    const hint = WORLD_HINTS[world.id];
    return { ...base, status: "closed" as const, ...(hint === undefined ? {} : { hint }) };
  });
}

export interface StageCount {
  readonly stage: Stage;
  readonly clear: number;
  readonly total: number;
  readonly complete: boolean;
}

export interface StageProgress {
  readonly stages: readonly StageCount[];
  /** The first stage not complete, or the last; undefined for a world without stages. */
  readonly current?: StageCount;
}

export function stageProgress(worldId: string, clear: ReadonlySet<string>): StageProgress {
  const stages = stagesOf(worldId).map((stage) => {
    const cleared = stage.levels.filter((id) => clear.has(id)).length;
    return {
      stage,
      clear: cleared,
      total: stage.levels.length,
      complete: cleared === stage.levels.length,
    };
  });
  const current = stages.find((s) => !s.complete) ?? stages.at(-1);
  return current === undefined ? { stages } : { stages, current };
}

export interface StageCard {
  readonly stage: Stage;
  readonly heading: "Stage complete!";
  /** "Next: Explorer (A1, part 1)" when a later stage exists. */
  readonly next?: string;
  readonly button: "Keep going" | "To the great bridge";
}

/**
 * The completion card for the first complete stage the learner has not closed yet (`acknowledged` is the
 * profile's `stages`); undefined when there is none.
 */
export function stageCompletionCard(
  progress: StageProgress,
  acknowledged: readonly string[],
): StageCard | undefined {
  const i = progress.stages.findIndex((s) => s.complete && !acknowledged.includes(s.stage.id));
  const done = progress.stages[i];
  if (done === undefined) return undefined;
  const later = progress.stages[i + 1]?.stage;
  if (later === undefined)
    return { stage: done.stage, heading: "Stage complete!", button: "To the great bridge" };
  return {
    stage: done.stage,
    heading: "Stage complete!",
    next: `Next: ${later.title} (${later.level})`,
    button: "Keep going",
  };
}

/** Today's level: the first level of the world not clear, or its last level when all are. */
export function todaysLevel(worldId: string | undefined, clear: ReadonlySet<string>): Level {
  const world = findWorld(worldId);
  const level = world.levels.find((l) => !clear.has(l.id)) ?? world.levels.at(-1);
  if (level === undefined) throw new Error(`course: world "${world.id}" has no levels`);
  return level;
}
