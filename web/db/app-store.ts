// The application's database: named after the stored account, seven collections, owner stamps.

import type { CollectionDefinition, NdbCollection } from "./collection";
import { IndexedDbStore } from "./indexeddb-store";
import { DEFAULT_DB_NAME, nativeConnect, shellBridge, type ShellBridge } from "./native-driver";
import { Ndb } from "./ndb";
import { SqliteStore } from "./sqlite-store";
import type { Store } from "./store";

export const ACCOUNT_KEY = "tovalune.account";
export const PROVIDER_KEY = "tovalune.provider";
export const SESSION_KEY = "tovalune.session";
export const DEVICE_KEY = "tovalune.device";

export const APP_COLLECTIONS = {
  cards: { time: "at", indexes: ["due", "source"] },
  progress: { time: "at", indexes: ["world"] },
  xp: { time: "at", indexes: ["at"] },
  talks: { time: "at", indexes: ["topic"] },
  profile: undefined,
  runs: { time: "at" },
  state: undefined,
} as const satisfies Record<string, CollectionDefinition | undefined>;

export type AppCollectionName = keyof typeof APP_COLLECTIONS;
export type AppCollections = Record<AppCollectionName, NdbCollection>;

export type AppStore = AppCollections & {
  db: Ndb;
  /** The same collections without the owner stamp (sync, account deletion). */
  plain: AppCollections;
};

/** The local storage the stamp and the naming read (window.localStorage in the app). */
export type KeyValueStorage = Pick<Storage, "getItem" | "setItem">;

/** "tovalune", or "tovalune-" and the account id with every character but A-Z a-z 0-9 _ - removed. */
export function appDbName(accountId: string | null | undefined): string {
  const clean = (accountId ?? "").replace(/[^A-Za-z0-9_-]/g, "");
  return clean ? `${DEFAULT_DB_NAME}-${clean}` : DEFAULT_DB_NAME;
}

export interface OwnerStampOptions {
  storage: KeyValueStorage;
  now: () => number;
  randomUUID?: () => string;
}

/**
 * The owner fields to add to a write, read afresh each time; null while no account id is stored.
 * The installation's device id is made once and kept.
 */
export function ownerStamp({
  storage,
  now,
  randomUUID = () => crypto.randomUUID(),
}: OwnerStampOptions): () => Record<string, string> | null {
  return () => {
    const userId = storage.getItem(ACCOUNT_KEY);
    if (!userId) return null;
    let deviceId = storage.getItem(DEVICE_KEY);
    if (!deviceId) {
      deviceId = randomUUID();
      storage.setItem(DEVICE_KEY, deviceId);
    }
    const fields: Record<string, string> = { user_id: userId };
    const provider = storage.getItem(PROVIDER_KEY);
    const session = storage.getItem(SESSION_KEY);
    if (provider) fields.provider = provider;
    if (session) fields.session_id = session;
    fields.device_id = deviceId;
    fields.updated_at = new Date(now()).toISOString();
    return fields;
  };
}

type Stamp = () => Record<string, string> | null;

const stampDoc = (doc: unknown, fields: Record<string, string>) =>
  doc !== null && typeof doc === "object" && !Array.isArray(doc) ? { ...doc, ...fields } : doc;

// Writes that store whole documents, and writes that take an update document (where $set is stamped).
const DOC_WRITES = new Set(["insert", "upsert", "upsertAll"]);
const UPDATE_WRITES: Record<string, number> = { update: 1, updateBy: 1 };

/** The collection with its document writes stamped; every other operation passes through. */
export function stamped<C extends object>(coll: C, stamp: Stamp): C {
  return new Proxy(coll, {
    get(target, prop, receiver) {
      const value: unknown = Reflect.get(target, prop, receiver);
      if (typeof prop !== "string" || typeof value !== "function") return value;
      const fn = value as (...args: unknown[]) => unknown;
      if (DOC_WRITES.has(prop)) {
        return (docs: unknown, ...rest: unknown[]) => {
          const fields = stamp();
          if (!fields) return fn.call(target, docs, ...rest);
          const given = Array.isArray(docs)
            ? docs.map((d) => stampDoc(d, fields))
            : stampDoc(docs, fields);
          return fn.call(target, given, ...rest);
        };
      }
      const at = UPDATE_WRITES[prop];
      if (at !== undefined) {
        return (...args: unknown[]) => {
          const fields = stamp();
          const update = args[at];
          if (fields && update !== null && typeof update === "object" && !Array.isArray(update)) {
            const u = update as Record<string, unknown>;
            const set = u.$set !== null && typeof u.$set === "object" ? u.$set : {};
            args[at] = { ...u, $set: { ...set, ...fields } };
          }
          return fn.apply(target, args);
        };
      }
      return fn.bind(target);
    },
  });
}

export interface AppStoreOptions {
  storage: KeyValueStorage;
  /** The store; through the shell's bridge inside the shell, IndexedDB as a plain web page. */
  store?: Store;
  now?: () => number;
  randomUUID?: () => string;
}

/** The store the application uses where it runs. */
export function appBackend(shell: ShellBridge | undefined = shellBridge()): Store {
  return shell ? new SqliteStore(nativeConnect(shell)) : new IndexedDbStore();
}

/** Builds the application's database from the account id in local storage. */
export function createAppStore(options: AppStoreOptions): AppStore {
  const now = options.now ?? Date.now;
  const db = new Ndb(appDbName(options.storage.getItem(ACCOUNT_KEY)), {
    store: options.store ?? appBackend(),
    now,
  });
  const stamp = ownerStamp({ storage: options.storage, now, randomUUID: options.randomUUID });
  const plain = {} as AppCollections;
  const wrapped = {} as AppCollections;
  for (const [name, def] of Object.entries(APP_COLLECTIONS) as [
    AppCollectionName,
    CollectionDefinition | undefined,
  ][]) {
    plain[name] = db.collection(name, def ? structuredClone(def) : undefined);
    wrapped[name] = stamped(plain[name], stamp);
  }
  return { db, plain, ...wrapped };
}
