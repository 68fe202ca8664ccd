/**
 * Where sync meets the screens: the schedule follows the sign-in status, screens ask for a sync
 * after what they write, and documents from other devices reach the map and the tips setting.
 */

import type { SignInStatus } from "../account";
import type { ApiClient } from "../api";
import { ACCOUNT_KEY, type AppStore } from "../db";
import { TIPS_KEY, type TipsStorage } from "../talk";
import {
  Syncer,
  documentVisibility,
  type Change,
  type PageVisibility,
  type SyncStorage,
} from "../sync";
import { forgetPlace, type RidesState, type SpotState } from "./map";

/** What the schedule needs of a sync. */
export type ScheduledSync = Pick<
  Syncer,
  "startPeriodic" | "stopPeriodic" | "requestSync" | "firstSync" | "onApplied"
>;

/** A place of the map taken over from another device. */
export type TakenPlace = { spot: SpotState } | { rides: RidesState };
export type PlaceListener = (place: TakenPlace) => void;

export interface SyncSchedule {
  /** Starts the periodic sync on "signedIn" with an account id, stops it on anything else. */
  follow(status: SignInStatus, accountId: string | null): void;
  /** A sync soon; nothing while not signed in. */
  requestSync(): void;
  /** The first sync's wait (at most 1.5 s); at once while not signed in. */
  firstSync(): Promise<void>;
  /** The map on show hears of places from other devices; gives the function that stops it. */
  onPlace(listener: PlaceListener): () => void;
  /** Stops the schedule and the listener of applied changes. */
  dispose(): void;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function placeOf(change: Change): TakenPlace | null {
  if (change.collection !== "state") return null;
  const doc = change.doc;
  if (change.id === "spot" && typeof doc.x === "number" && typeof doc.y === "number") {
    return { spot: { x: doc.x, y: doc.y, dir: doc.dir as SpotState["dir"] } };
  }
  if (change.id === "rides" && Array.isArray(doc.cars)) {
    const driving = typeof doc.driving === "number" ? doc.driving : null;
    const cars = doc.cars.filter(isObject) as unknown as RidesState["cars"];
    return { rides: { cars, driving } };
  }
  return null;
}

export function createSyncSchedule(sync: ScheduledSync, tips: TipsStorage | null): SyncSchedule {
  let signedIn = false;
  const places = new Set<PlaceListener>();

  const takeOver = (change: Change) => {
    const place = placeOf(change);
    if (place) {
      // With no map on show, the next one restores the place from the stored documents.
      if (places.size === 0) forgetPlace();
      for (const listener of [...places]) listener(place);
      return;
    }
    if (
      change.collection === "state" &&
      change.id === "tips" &&
      typeof change.doc.on === "boolean"
    ) {
      // Only the local copy: the document itself is already the one from the other device.
      tips?.setItem(TIPS_KEY, change.doc.on ? "on" : "off");
    }
  };
  const stopApplied = sync.onApplied(takeOver);

  return {
    follow(status, accountId) {
      const wanted = status === "signedIn" && Boolean(accountId);
      if (wanted === signedIn) return;
      signedIn = wanted;
      if (wanted) sync.startPeriodic();
      else sync.stopPeriodic();
    },
    requestSync() {
      if (signedIn) sync.requestSync();
    },
    firstSync() {
      return signedIn ? sync.firstSync() : Promise.resolve();
    },
    onPlace(listener) {
      places.add(listener);
      return () => places.delete(listener);
    },
    dispose() {
      signedIn = false;
      sync.stopPeriodic();
      stopApplied();
    },
  };
}

export interface AppSyncOptions {
  store: Pick<AppStore, "plain">;
  api: Pick<ApiClient, "data">;
  storage: SyncStorage & TipsStorage;
  visibility?: PageVisibility;
}

/** The page's schedule over the application store and the API client. */
export function appSyncSchedule({ store, api, storage, visibility }: AppSyncOptions): SyncSchedule {
  const syncer = new Syncer({
    plain: store.plain,
    send: (cursor, changes) => api.data.sync<Change>(cursor, changes),
    storage,
    visibility: visibility ?? documentVisibility(),
  });
  return createSyncSchedule(syncer, storage);
}

let installed: SyncSchedule | null = null;

/** Makes `schedule` the page's; the calls below reach it. */
export function installSyncSchedule(schedule: SyncSchedule | null): SyncSchedule | null {
  installed?.dispose();
  installed = schedule;
  return schedule;
}

/** Asks the page's schedule for a sync soon (after a change of screen, a run ended, the welcome). */
export function requestSync(): void {
  installed?.requestSync();
}

/** The page's first sync, waited for at most 1.5 s. */
export function firstSync(): Promise<void> {
  return installed?.firstSync() ?? Promise.resolve();
}

/** Places of the map from other devices, while a map is on show. */
export function onPlaceTakenOver(listener: PlaceListener): () => void {
  return installed?.onPlace(listener) ?? (() => {});
}

/** The stored account id, as the schedule wants it. */
export function storedAccountId(storage: Pick<Storage, "getItem">): string | null {
  return storage.getItem(ACCOUNT_KEY);
}
