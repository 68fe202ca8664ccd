/** What one synchronised document looks like on the wire, and the time that orders it. */

import type { Doc } from "../db";

/** The synchronised collections, in the order their changes go out. */
export const SYNC_COLLECTIONS = [
  "progress",
  "xp",
  "cards",
  "talks",
  "profile",
  "runs",
  "state",
] as const;

export type SyncCollection = (typeof SYNC_COLLECTIONS)[number];

/** The time of a document that never had one (made before any account was stored). */
export const DEFAULT_TIME = "1970-01-01T00:00:00.000Z";

/** One document in either direction. */
export interface Change {
  collection: string;
  id: string;
  updated_at: string;
  /** The document's fields without `_id` and `_v` (the owner fields included). */
  doc: Doc;
}

export function isSyncCollection(name: unknown): name is SyncCollection {
  return typeof name === "string" && (SYNC_COLLECTIONS as readonly string[]).includes(name);
}

const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

/** `updated_at`, else the collection's own `at`, else the default time; compared as texts. */
export function docTime(doc: Doc | null | undefined): string {
  if (nonEmptyText(doc?.updated_at)) return doc.updated_at;
  if (nonEmptyText(doc?.at)) return doc.at;
  return DEFAULT_TIME;
}

/** The change for a stored document (read with its `_id`, possibly with `_v`). */
export function toChange(collection: string, stored: Doc): Change {
  const doc: Doc = { ...stored };
  const id = String(doc._id);
  delete doc._id;
  delete doc._v;
  return { collection, id, updated_at: docTime(stored), doc };
}

/** The time a remote change carries; a missing one is read from its document as locally. */
export function changeTime(change: Change): string {
  return nonEmptyText(change.updated_at) ? change.updated_at : docTime(change.doc);
}
