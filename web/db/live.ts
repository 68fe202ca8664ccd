// Live queries: watches over a collection's change events, and `LiveQuery`, a subscribable state
// with coalesced, race-free reloads that the view hooks bind to.

import type { NdbChange, NdbCollection } from "./collection";
import { collectionContext, compileFilter, type Doc } from "./filter";

/** The largest `doc`, as JSON text, that a change message to other pages carries. */
export const MAX_POSTED_DOC = 65_536;

/** The events as other pages receive them: documents over 64 Ki of JSON text go without `doc`. */
export function forPosting(events: readonly NdbChange[]): NdbChange[] {
  return events.map((event) => {
    if (event.doc === undefined || JSON.stringify(event.doc).length <= MAX_POSTED_DOC) return event;
    const { doc: _doc, ...rest } = event;
    return rest;
  });
}

/** What a watch needs of its collection. */
export type Watched = Pick<NdbCollection, "name" | "timeField" | "expiresField" | "get" | "host">;

/**
 * Calls back for the collection's events that concern the filter: every event without a filter,
 * truncates, matching documents, deletes that came without their document, and documents that
 * came from another page without `doc` once they are read, live and matching.
 */
export function watchCollection(
  coll: Watched,
  filter: Doc | null | undefined,
  callback: (event: NdbChange) => void,
): () => void {
  const compiled =
    filter == null
      ? null
      : compileFilter(
          filter,
          collectionContext(coll, () => coll.host.now()),
        );
  return coll.host.listen(coll.name, (event) => {
    if (!compiled || event.op === "truncate") return callback(event);
    if (event.doc) {
      if (compiled.match(event.doc)) callback(event);
      return;
    }
    if (event.op === "delete" || event._id === undefined) return callback(event);
    coll.get(event._id).then(
      (doc) => {
        if (doc && compiled.match(doc)) callback({ ...event, doc });
      },
      () => undefined,
    );
  });
}

/** What a view reads of a live query. */
export interface LiveState<T> {
  data: T | undefined;
  loading: boolean;
  error: Error | null;
}

/** The state before the first load: one shared object. */
export const INITIAL_STATE: LiveState<never> = Object.freeze({
  data: undefined,
  loading: true,
  error: null,
});

/** The part of a collection a live query uses. */
export interface LiveSource {
  readonly name: string;
  watch(filter: Doc | null | undefined, callback: (event: NdbChange) => void): () => void;
}

export class LiveQuery<T> {
  private state: LiveState<T>;
  private readonly listeners = new Set<() => void>();
  private stopWatch: (() => void) | undefined;
  private runs = 0;
  private queued = false;

  constructor(
    readonly collection: LiveSource,
    private readonly load: () => Promise<T>,
    private readonly filter?: Doc | null,
    seed?: LiveState<T>,
  ) {
    this.state =
      seed?.data !== undefined ? { data: seed.data, loading: true, error: null } : INITIAL_STATE;
  }

  /** Adds a listener; the first one starts the watch and a load, the last one to leave stops it. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    if (!this.stopWatch) {
      this.stopWatch = this.collection.watch(this.filter, () => this.refresh());
      this.refresh();
    }
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size === 0 && this.stopWatch) {
        this.stopWatch();
        this.stopWatch = undefined;
      }
    };
  };

  /** The current state; a new object only when the state was replaced. */
  readonly snapshot = (): LiveState<T> => this.state;

  /** Schedules one reload for everything that asks within this turn of the event loop. */
  readonly refresh = (): void => {
    if (this.queued) return;
    this.queued = true;
    queueMicrotask(() => void this.reload());
  };

  private async reload(): Promise<void> {
    this.queued = false;
    const run = ++this.runs;
    let next: LiveState<T>;
    try {
      next = { data: await this.load(), loading: false, error: null };
    } catch (err) {
      const error = err instanceof Error ? err : new Error(String(err));
      next = { data: this.state.data, loading: false, error };
    }
    // A load that a newer one has overtaken is dropped.
    if (run !== this.runs) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}
