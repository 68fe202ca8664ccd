/** The learner's consent to send their voice to the speech-to-text and AI services. */

export const VOICE_CONSENT_ID = "voice-consent";
export const VOICE_CONSENT_VERSION = 2;

/** Where consent is kept: the application store's "state" collection. */
export interface ConsentStore {
  get(id: string): Promise<Record<string, unknown> | null>;
  upsert(doc: Record<string, unknown>): Promise<unknown>;
}

/** Given only with `agreed` true on the current version. */
export function consentGiven(doc: Record<string, unknown> | null | undefined): boolean {
  return doc?.agreed === true && doc.version === VOICE_CONSENT_VERSION;
}

/** The learner answered (either way) on the current version. */
export function consentAnswered(doc: Record<string, unknown> | null | undefined): boolean {
  return typeof doc?.agreed === "boolean" && doc.version === VOICE_CONSENT_VERSION;
}

// Watchers of the consent of this page, told of every answer written here.
const watchers = new Set<(given: boolean) => void>();
// Without a store (tests, a page with no database) the answer lives as long as the page.
let pageAnswer: boolean | undefined;

async function writeConsent(
  agreed: boolean,
  store: ConsentStore | undefined,
  now: Date,
): Promise<void> {
  if (store) {
    await store.upsert({
      _id: VOICE_CONSENT_ID,
      agreed,
      version: VOICE_CONSENT_VERSION,
      at: now.toISOString(),
    });
  }
  pageAnswer = agreed;
  for (const watcher of watchers) watcher(agreed);
}

export function giveVoiceConsent(store?: ConsentStore, now = new Date()): Promise<void> {
  return writeConsent(true, store, now);
}

export function withdrawVoiceConsent(store?: ConsentStore, now = new Date()): Promise<void> {
  return writeConsent(false, store, now);
}

/** Tells `listener` of every answer written on this page; returns the way to stop. */
export function watchVoiceConsent(listener: (given: boolean) => void): () => void {
  watchers.add(listener);
  return () => watchers.delete(listener);
}

/** The answer written on this page so far, for a page with no store. */
export function pageVoiceConsent(): boolean | undefined {
  return pageAnswer;
}
