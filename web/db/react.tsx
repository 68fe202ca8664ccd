// View bindings: a provider of the database and the two hooks that follow a search or a document.

import {
  createContext,
  useContext,
  useEffect,
  useRef,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import type { NdbCollection } from "./collection";
import type { Doc } from "./filter";
import { INITIAL_STATE, LiveQuery, type LiveState } from "./live";
import type { Ndb } from "./ndb";
import type { SearchBody, SearchResult } from "./search";

const NdbContext = createContext<Ndb | null>(null);

/** Makes `db` available to every view below. */
export function NdbProvider({ db, children }: { db: Ndb; children?: ReactNode }) {
  return <NdbContext.Provider value={db}>{children}</NdbContext.Provider>;
}

/** A collection object (such as a stamped collection of the application store) or a name. */
export type CollectionRef = NdbCollection | string;

export interface SearchView {
  rows: Doc[];
  total: number;
  next: string;
  loading: boolean;
  error: Error | null;
}

export interface DocView {
  doc: Doc | null;
  loading: boolean;
  error: Error | null;
}

interface Held<T> {
  db: unknown;
  name: string;
  key: string;
  live: LiveQuery<T>;
}

const serverSnapshot = () => INITIAL_STATE;

// One live query per database, collection name and key. A new one takes over the state of the
// previous one of this view when both read the same collection, so old data stays on screen.
function useLive<T>(
  given: CollectionRef,
  key: string,
  make: (coll: NdbCollection, seed: LiveState<T> | undefined) => LiveQuery<T>,
): LiveState<T> {
  const provided = useContext(NdbContext);
  const held = useRef<Held<T> | null>(null);
  const committed = useRef<Held<T> | null>(null);
  let coll: NdbCollection;
  if (typeof given === "string") {
    if (!provided) {
      throw new Error(
        "ndb offline: a hook with a collection name needs an <NdbProvider db={db}> above it",
      );
    }
    coll = provided.collection(given);
  } else {
    coll = given;
  }
  const db: unknown = typeof given === "string" ? provided : coll.host;
  const name = coll.name;
  let current = held.current;
  if (!current || current.db !== db || current.name !== name || current.key !== key) {
    const previous = committed.current;
    const seed = previous?.name === name ? previous.live.snapshot() : undefined;
    current = { db, name, key, live: make(coll, seed) };
    held.current = current;
  }
  const now = current;
  useEffect(() => {
    committed.current = now;
  });
  return useSyncExternalStore(now.live.subscribe, now.live.snapshot, serverSnapshot);
}

/** A search that follows every change of its collection. */
export function useSearch(collection: CollectionRef, body: SearchBody = {}): SearchView {
  const state = useLive<SearchResult>(
    collection,
    JSON.stringify(body),
    (coll, seed) => new LiveQuery(coll, () => coll.search(body), null, seed),
  );
  return {
    rows: state.data?.rows ?? [],
    total: state.data?.total ?? 0,
    next: state.data?.next ?? "",
    loading: state.loading,
    error: state.error,
  };
}

/** One document by id (with `_v`), or null while loading, when absent or expired. */
export function useDoc(collection: CollectionRef, id: string): DocView {
  const state = useLive<Doc | null>(
    collection,
    id,
    (coll, seed) => new LiveQuery(coll, () => coll.get(id), { _id: id }, seed),
  );
  return { doc: state.data ?? null, loading: state.loading, error: state.error };
}
