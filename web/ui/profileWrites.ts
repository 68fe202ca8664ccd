/**
 * Writes to the learner profile (id "me"): single fields set with update-with-upsert, so that fields
 * written by different screens never overwrite each other.
 */
import {
  acknowledgedStageFields,
  currentWorldFields,
  type ProfileDoc,
} from "../course/progressProfile";
import type { Doc, NdbCollection } from "../db";

export const PROFILE_ID = "me";

/** The part of the application store the profile writes use. */
export interface ProfileStore {
  readonly profile: NdbCollection;
}

/** Sets the given fields of the profile, creating it on the first write. */
export async function setProfileFields(store: ProfileStore, fields: Doc): Promise<void> {
  await store.profile.update(PROFILE_ID, { $set: fields }, { upsert: true });
}

// A list field is read, extended and written back only if no other write came in between.
const LIST_WRITE_TRIES = 5;

async function updateFromStored(
  store: ProfileStore,
  fields: (doc: ProfileDoc | undefined) => Doc,
): Promise<void> {
  for (let i = 0; i < LIST_WRITE_TRIES; i++) {
    const doc = await store.profile.get(PROFILE_ID);
    if (doc === null) {
      // Only creates: a profile made in the meantime is read again on the next try.
      const made = await store.profile.update(
        PROFILE_ID,
        { $setOnInsert: fields(undefined) },
        { upsert: true },
      );
      if (made.modified > 0 && made.matched === 0) return;
      continue;
    }
    const done = await store.profile.update(
      PROFILE_ID,
      { $set: fields(doc) },
      { guard: { _v: doc._v } },
    );
    if (done.matched > 0) return;
  }
  throw new Error("profile: the profile kept changing during the write");
}

/** Makes `worldId` the current world and adds it to the visited worlds. */
export async function setCurrentWorld(store: ProfileStore, worldId: string): Promise<void> {
  // Checks the id before anything is read.
  currentWorldFields(undefined, worldId);
  return updateFromStored(store, (doc) => currentWorldFields(doc, worldId));
}

/** Records that the learner closed the completion card of `stageId`. */
export function acknowledgeStage(store: ProfileStore, stageId: string): Promise<void> {
  return updateFromStored(store, (doc) => acknowledgedStageFields(doc, stageId));
}

/** The learner's figure. */
export function setGender(store: ProfileStore, gender: "man" | "woman"): Promise<void> {
  return setProfileFields(store, { gender });
}

export function setAge(store: ProfileStore, age: "adult" | "child"): Promise<void> {
  return setProfileFields(store, { age });
}

/** Day and night on the map. */
export function setNight(store: ProfileStore, night: boolean): Promise<void> {
  return setProfileFields(store, { night });
}

/** The country, picked by the learner or taken from the device's guess. */
export async function setCountry(
  store: ProfileStore,
  country: string,
  by: "learner" | "device",
): Promise<void> {
  if (!/^[A-Z]{2}$/.test(country)) throw new Error(`profile: not a country code: "${country}"`);
  return setProfileFields(store, { country, country_by: by });
}
