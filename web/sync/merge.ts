/** Which of two versions of a document wins, and the field-by-field merge of the profile. */

import { canonicalJson, type Doc } from "../db";
import { changeTime, docTime, type Change } from "./change";

/** Fields that say who wrote a document, not what it holds. */
const OWNER_FIELDS = new Set(["updated_at", "user_id", "provider", "session_id", "device_id"]);

function starsOf(doc: Doc): number {
  const stars = doc.stars;
  return typeof stars === "number" && Number.isFinite(stars) ? stars : 0;
}

/**
 * True when the remote change should win over the local document: no local one; for progress the
 * side with more stars; otherwise the later time, equal times keeping the local document.
 */
export function remoteIsNewer(change: Change, local: Doc | null): boolean {
  if (local === null) return true;
  if (change.collection === "progress") {
    const remote = starsOf(change.doc);
    const here = starsOf(local);
    if (remote !== here) return remote > here;
  }
  return changeTime(change) > docTime(local);
}

/** The items of both lists without repeats: the older list's first, then the newer's new ones. */
function unionLists(older: readonly unknown[], newer: readonly unknown[]): unknown[] {
  const seen = new Set<string>();
  const out: unknown[] = [];
  for (const item of [...older, ...newer]) {
    const key = canonicalJson(item);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(item);
  }
  return out;
}

/** The newer side laid over the older at the top level, lists on both sides united. */
export function mergeProfiles(older: Doc, newer: Doc): Doc {
  const merged: Doc = { ...older, ...newer };
  for (const [key, value] of Object.entries(newer)) {
    const before = older[key];
    if (Array.isArray(before) && Array.isArray(value)) merged[key] = unionLists(before, value);
  }
  return merged;
}

/** What a profile holds, for comparing: no owner or "_" fields, lists in sorted order. */
function profileContent(doc: Doc): string {
  const content: Doc = {};
  for (const [key, value] of Object.entries(doc)) {
    if (OWNER_FIELDS.has(key) || key.startsWith("_")) continue;
    content[key] = Array.isArray(value) ? value.map(canonicalJson).sort() : value;
  }
  return canonicalJson(content);
}

export function sameProfile(a: Doc, b: Doc): boolean {
  return profileContent(a) === profileContent(b);
}
