// Test support: a stand-in for the server's sync endpoint that keeps what it was sent, answers
// with what it holds in pages of at most 500, and can be told to fail.

import { ApiError } from "../api";
import { canonicalJson, type Doc } from "../db";
import { changeTime, isSyncCollection, type Change } from "./change";
import { mergeProfiles, remoteIsNewer, sameProfile } from "./merge";
import type { SyncAnswer, SyncSend } from "./sync";

export interface RecordedRequest {
  cursor: unknown;
  changes: Change[];
}

const PAGE = 500;

/**
 * One account's server side. Changes are accepted by the same rule as the client's; one that loses
 * puts the stored version in the log again, so that its sender learns what the server kept.
 */
export class FakeSyncServer {
  readonly requests: RecordedRequest[] = [];
  /** The latest version of each document, by collection and id. */
  readonly docs = new Map<string, Change>();
  private readonly log: Change[] = [];
  private failures: ("before" | "after")[] = [];

  /** The next request fails: "before" it changes anything, or "after" it was stored (a lost answer). */
  failNext(when: "before" | "after" = "before"): void {
    this.failures.push(when);
  }

  /** Puts documents on the server as if another device had sent them. */
  seed(changes: Change[]): void {
    for (const c of changes) this.accept(c);
  }

  readonly send: SyncSend = (cursor, changes) => {
    this.requests.push({ cursor, changes: structuredClone(changes) });
    const failure = this.failures.shift();
    if (failure === "before") return Promise.reject(new ApiError(500, "the server failed"));
    const from = typeof cursor === "number" && Number.isInteger(cursor) ? cursor : -1;
    if (from < 0 || from > this.log.length) {
      return Promise.reject(new ApiError(400, "sync: the cursor is not valid"));
    }
    for (const c of changes) if (isSyncCollection(c.collection)) this.accept(structuredClone(c));
    if (failure === "after") return Promise.reject(new ApiError(502, "the answer was lost"));
    const page = this.log.slice(from, from + PAGE);
    const answer: SyncAnswer = {
      cursor: from + page.length,
      changes: structuredClone(page),
      more: from + page.length < this.log.length,
    };
    return Promise.resolve(answer);
  };

  doc(collection: string, id: string): Doc | undefined {
    return this.docs.get(`${collection}/${id}`)?.doc;
  }

  private accept(change: Change): void {
    const key = `${change.collection}/${change.id}`;
    const stored = this.docs.get(key);
    const storedDoc = stored ? { ...stored.doc, updated_at: stored.updated_at } : null;
    let next: Change = change;
    if (stored && storedDoc) {
      const newer = remoteIsNewer(change, storedDoc);
      if (change.collection === "profile") {
        const doc = newer
          ? mergeProfiles(storedDoc, change.doc)
          : mergeProfiles(change.doc, storedDoc);
        if (sameProfile(doc, storedDoc)) {
          if (!sameProfile(doc, change.doc)) this.log.push(stored);
          // Same content, but the later time is kept: dropping it would let an older write win next.
          if (!newer) return;
        }
        next = { ...change, doc, updated_at: changeTime({ ...change, doc, updated_at: "" }) };
      } else if (!newer) {
        if (canonicalJson(stored.doc) !== canonicalJson(change.doc)) this.log.push(stored);
        return;
      }
    }
    this.docs.set(key, next);
    this.log.push(next);
  }
}
