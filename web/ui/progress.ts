/**
 * The learner's progress as the views read it: derived afresh from the XP events, the progress
 * records, the cards and the profile through live reads, never stored.
 */
import { useEffect, useMemo, useState } from "react";
import {
  clearLevels,
  findWorld,
  guessCountry,
  levelStates,
  localDay,
  readProfile,
  stageProgress,
  todaysLevel,
  xpTotals,
  WORLDS,
  type Level,
  type LevelState,
  type Profile,
  type ProfileDoc,
  type ProgressDoc,
  type StageCount,
  type World,
  type XpTotals,
} from "../course";
import { useAppStore } from "./appStore";
import { useDoc, useSearch } from "./live";
import { PROFILE_ID } from "./profileWrites";

/** The country this device suggests: its time zone's, else its languages' region. */
export function deviceCountryGuess(): string {
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  const languages = typeof navigator === "undefined" ? [] : navigator.languages;
  return guessCountry(zone, languages);
}

/** The current instant, renewed just after each local midnight so that "today" moves on. */
export function useToday(): Date {
  const [now, setNow] = useState(() => new Date());
  const day = localDay(now.toISOString());
  useEffect(() => {
    const next = new Date(now);
    next.setHours(24, 0, 1, 0);
    const handle = setTimeout(
      () => setNow(new Date()),
      Math.max(1000, next.getTime() - Date.now()),
    );
    return () => clearTimeout(handle);
  }, [day, now]);
  return now;
}

export interface ProfileView {
  readonly loaded: boolean;
  readonly profile: Profile;
  /** The stored document; null before loading and when there is none. */
  readonly doc: ProfileDoc | null;
  /** The country this device suggests. */
  readonly guess: string;
}

/** The learner profile with its defaults; the defaults until it has loaded. */
export function useProfile(): ProfileView {
  const store = useAppStore();
  const { doc, loading } = useDoc(store?.profile, PROFILE_ID);
  const guess = useMemo(deviceCountryGuess, []);
  const profile = useMemo(() => readProfile(doc ?? undefined, guess), [doc, guess]);
  return { loaded: !loading, profile, doc, guess };
}

export interface ClearView {
  readonly loaded: boolean;
  /** Ids of the levels that are clear. */
  readonly clear: ReadonlySet<string>;
  /** How many progress records there are. */
  readonly records: number;
  /** The stars of each level with a progress record. */
  readonly stars: ReadonlyMap<string, number>;
}

const PROGRESS_FIELDS = { fields: ["_id", "stars"] };

/** The clear levels, from the stars of the progress records. */
export function useClearLevels(): ClearView {
  const store = useAppStore();
  const { rows, loading } = useSearch(store?.progress, PROGRESS_FIELDS);
  const clear = useMemo(() => clearLevels(rows as unknown as ProgressDoc[]), [rows]);
  const stars = useMemo(
    () => new Map(rows.map((r) => [String(r._id), Math.max(0, Math.min(3, Number(r.stars) || 0))])),
    [rows],
  );
  return { loaded: !loading, clear, records: rows.length, stars };
}

const XP_FIELDS = { fields: ["amount", "at"] };

/** Total XP, today's XP, played today and the streak, with today taken at `now`. */
export function useXpTotals(now: Date): { loaded: boolean; totals: XpTotals } {
  const store = useAppStore();
  const { rows, loading } = useSearch(store?.xp, XP_FIELDS);
  const day = localDay(now.toISOString());
  // `now` matters only through its day.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const totals = useMemo(() => xpTotals(rows, now), [rows, day]);
  return { loaded: !loading, totals };
}

/** The number of cards due at or before `instant`. */
export function useDueCount(instant: Date): { loaded: boolean; due: number } {
  const store = useAppStore();
  const { total, loading } = useSearch(store?.cards, {
    query: { due: { $lte: instant.toISOString() } },
    fields: ["due"],
    count: true,
    limit: 1,
  });
  return { loaded: !loading, due: total };
}

export interface WorldProgress {
  readonly loaded: boolean;
  readonly profile: Profile;
  readonly clear: ReadonlySet<string>;
  /** The stars of each level with a progress record. */
  readonly stars: ReadonlyMap<string, number>;
  readonly world: World;
  /** Position of the current world in the world list, from 1. */
  readonly worldNumber: number;
  readonly states: Record<string, LevelState>;
  /** The current stage of the first world; undefined elsewhere. */
  readonly stage?: StageCount;
  readonly todaysLevel: Level;
}

/** The current world, the level states, the stage and today's level. */
export function useWorldProgress(): WorldProgress {
  const { loaded: profileLoaded, profile } = useProfile();
  const { loaded: clearLoaded, clear, stars } = useClearLevels();
  return useMemo(() => {
    const world = findWorld(profile.world);
    const stage = stageProgress(world.id, clear).current;
    return {
      loaded: profileLoaded && clearLoaded,
      profile,
      clear,
      stars,
      world,
      worldNumber: WORLDS.indexOf(world) + 1,
      states: levelStates(clear),
      ...(stage === undefined ? {} : { stage }),
      todaysLevel: todaysLevel(world.id, clear),
    };
  }, [profile, clear, stars, profileLoaded, clearLoaded]);
}
