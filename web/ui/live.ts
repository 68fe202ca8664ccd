/**
 * Live reads for the views, over the database's own live hooks, for a collection of the application
 * store that may be absent: views outside a store provider (the spine's own tests) stay loading.
 */
import {
  Ndb,
  useDoc as useLiveDoc,
  useSearch as useLiveSearch,
  type DocView,
  type NdbCollection,
  type SearchBody,
  type SearchView,
  type Store,
} from "../db";

// A database that never opens: every read of it waits.
const NEVER: Promise<never> = new Promise(() => undefined);
const UNOPENED_STORE: Store = {
  open: () => NEVER,
  close: () => Promise.resolve(),
  destroy: () => Promise.resolve(),
  tx: () => NEVER,
};
const NO_DB = new Ndb("no-store", { store: UNOPENED_STORE });

export function useSearch(coll: NdbCollection | undefined, body: SearchBody = {}): SearchView {
  return useLiveSearch(coll ?? NO_DB.collection("absent"), body);
}

export function useDoc(coll: NdbCollection | undefined, id: string): DocView {
  return useLiveDoc(coll ?? NO_DB.collection("absent"), id);
}
