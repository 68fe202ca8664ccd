/**
 * The learner's progress as the views read it: derived afresh from the XP events, the progress
 * records, the cards and the profile through live reads, never stored.
 */
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { NdbChange, NdbCollection } from "../db";
import {
  clearLevels,
  findWorld,
  guessCountry,
  levelStates,
  localDay,
  readProfile,
  stageProgress,
  streakDays,
  todaysLevel,
  xpAmount,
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

/**
 * A value of one collection shared by every view that shows it: one watch and one load for all of
 * them, dropped when the last view leaves.
 */
abstract class SharedTotal {
  private readonly listeners = new Set<() => void>();
  private stopWatch: (() => void) | undefined;
  loaded = false;
  /** Renewed whenever the value changes, for useSyncExternalStore. */
  version = 0;

  constructor(protected readonly coll: NdbCollection) {}

  protected abstract start(): void;
  protected abstract changed(event: NdbChange): void;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    if (!this.stopWatch) {
      this.stopWatch = this.coll.watch(null, (event) => this.changed(event));
      this.start();
    }
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size > 0 || !this.stopWatch) return;
      this.stopWatch();
      this.stopWatch = undefined;
      this.loaded = false;
      this.stopped();
    };
  };

  readonly snapshot = (): number => this.version;

  get inUse(): boolean {
    return this.listeners.size > 0;
  }

  protected stopped(): void {}

  protected notify(): void {
    this.loaded = true;
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

interface Tallied {
  amount: number;
  day: string | undefined;
}

/**
 * The XP totals kept from change events: the events are read once, then each insert, update and
 * delete adjusts the sums by that one event (a truncate reads them again).
 */
export class XpTally extends SharedTotal {
  private events = new Map<string, Tallied>();
  private days = new Map<string, { amount: number; events: number }>();
  private xp = 0;
  // The streak walks back over the played days: it is counted again only when a day is added or
  // removed, or today moves on, not on every award.
  private daysChanged = 0;
  private streak = { today: "", daysChanged: -1, days: 0 };
  // Events that arrive while the events are read, applied over what was read.
  private early: NdbChange[] | null = null;
  private loads = 0;

  protected start(): void {
    void this.load();
  }

  protected override stopped(): void {
    this.loads++;
    this.early = null;
  }

  private async load(): Promise<void> {
    const run = ++this.loads;
    this.early = [];
    let rows: Record<string, unknown>[];
    try {
      rows = (await this.coll.search({ fields: ["_id", "amount", "at"] })).rows;
    } catch (err) {
      console.error("progress: the XP events were not read", err);
      rows = [];
    }
    if (run !== this.loads) return;
    this.events.clear();
    this.days.clear();
    this.daysChanged++;
    this.xp = 0;
    for (const row of rows) this.set(String(row._id), row);
    const early = this.early;
    this.early = null;
    for (const event of early) this.apply(event);
    this.notify();
  }

  protected changed(event: NdbChange): void {
    if (this.early) this.early.push(event);
    else if (this.apply(event)) this.notify();
  }

  // Applies one event; false when it was a truncate, which reads everything again instead.
  private apply(event: NdbChange): boolean {
    if (event.op === "truncate") {
      void this.load();
      return false;
    }
    if (event._id === undefined) return true;
    if (event.op === "delete") this.remove(event._id);
    else if (event.doc) this.set(event._id, event.doc);
    return true;
  }

  private set(id: string, doc: Record<string, unknown>): void {
    this.remove(id);
    const entry = { amount: xpAmount(doc), day: localDay(doc.at) };
    this.events.set(id, entry);
    this.xp += entry.amount;
    if (entry.day === undefined) return;
    let day = this.days.get(entry.day);
    if (!day) {
      day = { amount: 0, events: 0 };
      this.daysChanged++;
    }
    day.amount += entry.amount;
    day.events += 1;
    this.days.set(entry.day, day);
  }

  private remove(id: string): void {
    const entry = this.events.get(id);
    if (!entry) return;
    this.events.delete(id);
    this.xp -= entry.amount;
    if (entry.day === undefined) return;
    const day = this.days.get(entry.day)!;
    day.amount -= entry.amount;
    day.events -= 1;
    if (day.events === 0) {
      this.days.delete(entry.day);
      this.daysChanged++;
    }
  }

  /** The totals with today taken at `now`. */
  totals(now: Date): XpTotals {
    const today = localDay(now.toISOString()) ?? "";
    const day = this.days.get(today);
    return {
      xp: this.xp,
      xpToday: day?.amount ?? 0,
      playedToday: day !== undefined,
      streak: this.streakOn(today),
    };
  }

  private streakOn(today: string): number {
    const cached = this.streak;
    if (cached.today !== today || cached.daysChanged !== this.daysChanged) {
      this.streak = {
        today,
        daysChanged: this.daysChanged,
        days: streakDays(this.days.keys(), today),
      };
    }
    return this.streak.days;
  }
}

/**
 * The number of cards due at one instant, counted by the store (from the index entries of
 * `due`) when the tally starts and again after each write of the cards, one count at a time.
 */
export class DueTally extends SharedTotal {
  private due = 0;
  private counting = false;
  private again = false;

  constructor(
    coll: NdbCollection,
    private readonly instant: string,
  ) {
    super(coll);
  }

  protected start(): void {
    void this.recount();
  }

  protected changed(): void {
    void this.recount();
  }

  private async recount(): Promise<void> {
    if (this.counting) {
      this.again = true;
      return;
    }
    this.counting = true;
    try {
      do {
        this.again = false;
        try {
          this.due = await this.coll.count({ due: { $lte: this.instant } });
        } catch (err) {
          console.error("progress: the due cards were not counted", err);
        }
      } while (this.again);
    } finally {
      this.counting = false;
    }
    this.notify();
  }

  get count(): number {
    return this.due;
  }
}

// One tally per collection (and instant), shared by every view mounted at the same time.
const XP_TALLIES = new WeakMap<NdbCollection, XpTally>();
const DUE_TALLIES = new WeakMap<NdbCollection, Map<string, DueTally>>();

function xpTally(coll: NdbCollection): XpTally {
  let tally = XP_TALLIES.get(coll);
  if (!tally) {
    tally = new XpTally(coll);
    XP_TALLIES.set(coll, tally);
  }
  return tally;
}

function dueTally(coll: NdbCollection, instant: string): DueTally {
  let byInstant = DUE_TALLIES.get(coll);
  if (!byInstant) {
    byInstant = new Map();
    DUE_TALLIES.set(coll, byInstant);
  }
  let tally = byInstant.get(instant);
  if (!tally) {
    // Only the instants in use are kept: the views move on to a new one now and then.
    for (const [key, old] of byInstant) if (!old.inUse) byInstant.delete(key);
    tally = new DueTally(coll, instant);
    byInstant.set(instant, tally);
  }
  return tally;
}

const NOTHING = () => () => undefined;
const ZERO = () => 0;

function useTally<T extends SharedTotal>(tally: T | undefined): T | undefined {
  useSyncExternalStore(tally?.subscribe ?? NOTHING, tally?.snapshot ?? ZERO);
  return tally;
}

/** Total XP, today's XP, played today and the streak, with today taken at `now`. */
export function useXpTotals(now: Date): { loaded: boolean; totals: XpTotals } {
  const store = useAppStore();
  const tally = useTally(store ? xpTally(store.xp) : undefined);
  const version = tally?.snapshot() ?? 0;
  const day = localDay(now.toISOString());
  // `now` matters only through its day.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const totals = useMemo(() => tally?.totals(now) ?? NO_XP, [tally, version, day]);
  return { loaded: tally?.loaded ?? false, totals };
}

const NO_XP: XpTotals = { xp: 0, xpToday: 0, playedToday: false, streak: 0 };

/** The number of cards due at or before `instant`. */
export function useDueCount(instant: Date): { loaded: boolean; due: number } {
  const store = useAppStore();
  const tally = useTally(store ? dueTally(store.cards, instant.toISOString()) : undefined);
  return { loaded: tally?.loaded ?? false, due: tally?.count ?? 0 };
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
