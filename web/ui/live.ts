/**
 * Live reads for the views: a search or one document, read again after every committed write to its
 * collection. Kept to this module so that it can give way to the database's own live hooks.
 */
import { useEffect, useState } from "react";
import type { Doc, NdbChange, NdbCollection, SearchBody } from "../db";
import { useAppStore } from "./appStore";

export interface LiveSearch {
  readonly rows: Doc[];
  readonly total: number;
  readonly next: string;
  readonly loading: boolean;
  readonly error: unknown;
}

export interface LiveDoc {
  readonly doc: Doc | null;
  readonly loading: boolean;
  readonly error: unknown;
}

const EMPTY_SEARCH: LiveSearch = { rows: [], total: 0, next: "", loading: true, error: undefined };

/**
 * Runs `load` now and again after each write that touches `collName`; a load that finishes after a
 * newer one started, or after the view went away, is dropped.
 */
function useLive<T>(
  collName: string | undefined,
  key: string,
  load: () => Promise<T>,
  onResult: (result: T | undefined, error: unknown) => void,
): void {
  const store = useAppStore();
  useEffect(() => {
    if (store === null || collName === undefined) return;
    let latest = 0;
    let live = true;
    let queued = false;
    const run = () => {
      queued = false;
      const ticket = ++latest;
      load().then(
        (result) => {
          if (live && ticket === latest) onResult(result, undefined);
        },
        (error: unknown) => {
          if (live && ticket === latest) onResult(undefined, error);
        },
      );
    };
    // Events of one turn (a write of many documents) cause one read.
    const touched = (events: NdbChange[]) => {
      if (queued || !events.some((e) => e.coll === collName)) return;
      queued = true;
      queueMicrotask(() => {
        if (live) run();
      });
    };
    const stop = store.db.onChanges(touched);
    run();
    return () => {
      live = false;
      stop();
    };
    // `load` and `onResult` follow from the collection and the key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, collName, key]);
}

/** The rows and total of a search of `coll`, kept current; the previous rows stay while reloading. */
export function useSearch(coll: NdbCollection | undefined, body: SearchBody = {}): LiveSearch {
  const [state, setState] = useState<LiveSearch>(EMPTY_SEARCH);
  const key = JSON.stringify(body);
  useLive(
    coll?.name,
    key,
    () => coll!.search(body),
    (result, error) =>
      setState((s) =>
        result === undefined
          ? { ...s, loading: false, error }
          : { rows: result.rows, total: result.total, next: result.next, loading: false, error },
      ),
  );
  return state;
}

/** One document of `coll` by id (null when absent), kept current. */
export function useDoc(coll: NdbCollection | undefined, id: string): LiveDoc {
  const [state, setState] = useState<LiveDoc>({ doc: null, loading: true, error: undefined });
  useLive(
    coll?.name,
    id,
    () => coll!.get(id),
    (doc, error) =>
      setState((s) =>
        doc === undefined ? { ...s, loading: false, error } : { doc, loading: false, error },
      ),
  );
  return state;
}
