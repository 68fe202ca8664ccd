// The document database: model, stores, the database object, expiry, blobs, live queries with
// their view bindings, aggregation pipelines and the application's database.

export {
  Kind,
  kindOf,
  parseTime,
  timeText,
  timeFromMs,
  compareValues,
  valuesEqual,
  compareTimes,
} from "./values";
export type { NdbTime } from "./values";
export { canonicalJson, canonicalNumber, compareStrings } from "./canonical";
export { splitPath, walkPath, elementValues } from "./paths";
export { indexKey, docKeys, specPaths, countsForUnique, KEY_SEPARATOR } from "./keys";
export { uuidV7Maker, cryptoRandomBytes } from "./ids";
export type { RandomBytes } from "./ids";
export type { Store, TxView, StoredRecord, BlobRecord, ScanHint } from "./store";
export { TaskQueue } from "./store";
export { SqliteStore, SCHEMA } from "./sqlite-store";
export type { SqlDriver, SqlConnect, SqlRow } from "./sqlite-store";
export { IndexedDbStore } from "./indexeddb-store";
export { toBridgeParams, fromBridgeRow, bytesToBase64, base64ToBytes } from "./bridge-bytes";
export { nativeConnect, shellBridge, DEFAULT_DB_NAME } from "./native-driver";
export type { NativeConnectOptions, ShellBridge } from "./native-driver";
export { NdbError } from "./errors";
export { NdbCollection, SeqCounter, withVersion } from "./collection";
export type { CollectionDefinition, NdbChange, WriteResult, Doc } from "./collection";
export type { InsertOptions } from "./collection";
export { NdbQuery } from "./query";
export type { SearchBody, SearchResult } from "./search";
export { compileFilter } from "./filter";
export type { FilterContext, CompiledFilter, Predicate } from "./filter";
export { compileRegex, type NdbRegex } from "./regex";
export { resolveDateMath } from "./datemath";
export { queryHash, fnv1a64 } from "./cursor";
export { WRITE_OPERATORS, checkUpdate, applyUpdate } from "./update";
export type { UpdateOptions, UpdateResult, DeleteResult } from "./writes";
export { Ndb } from "./ndb";
export type { NdbOptions, ChangeListener, EventListener } from "./ndb";
export { parseDuration } from "./duration";
export { expiredTest, expiryTime, sweepCollection } from "./expiry";
export { blobRef, sha256Hex } from "./blobs";
export type { BlobRef } from "./blobs";
export { LiveQuery, INITIAL_STATE, watchCollection, forPosting, MAX_POSTED_DOC } from "./live";
export type { LiveState, LiveSource } from "./live";
export { NdbProvider, useSearch, useDoc } from "./react";
export type { CollectionRef, SearchView, DocView } from "./react";
export { readPipeline, dateTrunc, gatherValue } from "./pipeline";
export type { PipelineBody } from "./pipeline";
export type { AppStore, AppStoreOptions, AppCollectionName, KeyValueStorage } from "./app-store";
export {
  createAppStore,
  appDbName,
  appBackend,
  ownerStamp,
  stamped,
  APP_COLLECTIONS,
  ACCOUNT_KEY,
  PROVIDER_KEY,
  SESSION_KEY,
  DEVICE_KEY,
} from "./app-store";
