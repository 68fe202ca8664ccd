// Document expiry: the rules of a definition at an instant, `expireIn` stamps, and the sweep.

import type { CollectionDefinition, NdbCollection } from "./collection";
import { parseDuration } from "./duration";
import { NdbError } from "./errors";
import type { Doc, Predicate } from "./filter";
import { splitPath, walkPath } from "./paths";
import { Kind, compareTimes, kindOf, parseTime, timeFromMs, timeText } from "./values";
import { inWrite, remove } from "./writes";

/** Whether a definition declares any expiry rule. */
export function definesExpiry(def: CollectionDefinition): boolean {
  return (
    Boolean(def.expiresField) ||
    (Boolean(def.time) && (def.ttl !== undefined || def.retention !== undefined))
  );
}

// A path holds a time at or before the cut-off, or a number of epoch seconds at or before it.
function atOrBefore(parts: string[], cutoffMs: number): Predicate {
  const cutoff = timeFromMs(cutoffMs);
  const seconds = Math.floor(cutoffMs / 1000);
  return (doc: Doc) =>
    walkPath(doc, parts).some((v) => {
      const kind = kindOf(v);
      if (kind === Kind.number) return (v as number) <= seconds;
      if (kind === Kind.time) return compareTimes(parseTime(v as string)!, cutoff) <= 0;
      return false;
    });
}

/** The test of documents expired at `nowMs`, or null when the definition has no rule. */
export function expiredTest(def: CollectionDefinition, nowMs: number): Predicate | null {
  const rules: Predicate[] = [];
  const path = (p: string) => splitPath(p) ?? [p];
  if (def.time) {
    for (const d of [def.ttl, def.retention]) {
      if (d !== undefined) rules.push(atOrBefore(path(def.time), nowMs - parseDuration(d)));
    }
  }
  if (def.expiresField) rules.push(atOrBefore(path(def.expiresField), nowMs));
  if (rules.length === 0) return null;
  return (doc) => rules.some((rule) => rule(doc));
}

/** The canonical time text of `nowMs` plus a duration. */
export function expiryTime(duration: unknown, nowMs: number): string {
  const text = timeText(timeFromMs(nowMs + parseDuration(duration)));
  // A stamp must stay a time value (years 1678 to 2261), or the document would never expire.
  if (!parseTime(text)) {
    throw new NdbError("invalid_duration", `duration is out of range: ${String(duration)}`);
  }
  return text;
}

/** Removes the collection's expired documents in one transaction; gives how many. */
export async function sweepCollection(coll: NdbCollection): Promise<number> {
  await coll.ready();
  const expired = coll.expiredAt(coll.host.now());
  if (!expired) return 0;
  return inWrite(coll, async (w) => {
    let n = 0;
    for (const record of await w.view.all(coll.name)) {
      if (!expired(record.doc)) continue;
      await remove(coll, w, record);
      n++;
    }
    return n;
  });
}

/**
 * One timer per database that sweeps its registered collections, one after another. The timer
 * does not keep a Node process alive.
 */
export class Sweeper {
  private readonly colls: NdbCollection[] = [];
  private timer: ReturnType<typeof setInterval> | undefined;

  constructor(private readonly every: number) {}

  /** Registers a collection, sweeps it at once and makes sure the timer runs. */
  register(coll: NdbCollection): void {
    if (!this.colls.includes(coll)) this.colls.push(coll);
    void sweepCollection(coll).catch(() => undefined);
    this.start();
  }

  /** Starts the timer when collections are registered and none runs. */
  start(): void {
    if (this.timer !== undefined || this.colls.length === 0) return;
    this.timer = setInterval(() => void this.sweepAll(), this.every);
    (this.timer as { unref?: () => void }).unref?.();
  }

  stop(): void {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  private async sweepAll(): Promise<void> {
    for (const coll of [...this.colls]) {
      // A failing background sweep stays silent; the next reads report the cause.
      await sweepCollection(coll).catch(() => undefined);
    }
  }
}
