// Sync of the learner's documents with the account on the server.
export {
  DEFAULT_TIME,
  SYNC_COLLECTIONS,
  changeTime,
  docTime,
  isSyncCollection,
  toChange,
} from "./change";
export type { Change, SyncCollection } from "./change";
export { mergeProfiles, remoteIsNewer, sameProfile } from "./merge";
export {
  DEFAULT_SYNC_STATE,
  SYNC_STATE_PREFIX,
  readSyncState,
  syncStateKey,
  writeSyncState,
} from "./state";
export type { SyncState, SyncStorage } from "./state";
export {
  BATCH_SIZE,
  FAILED_LOG,
  FIRST_SYNC_WAIT_MS,
  HIDDEN_DELAY_MS,
  PERIODIC_MS,
  REQUEST_DELAY_MS,
  Syncer,
  documentVisibility,
} from "./sync";
export type {
  AppliedListener,
  PageVisibility,
  SyncAnswer,
  SyncCollections,
  SyncOptions,
  SyncSend,
  SyncTimers,
} from "./sync";
