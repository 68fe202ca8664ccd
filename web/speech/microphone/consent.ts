/** The learner's consent to send their voice to the speech-to-text and AI services. */
import { useEffect, useState } from "react";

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

/** Consent as the screen sees it: undefined while it loads, then true or false. */
export function useVoiceConsent(store?: ConsentStore): boolean | undefined {
  const [given, setGiven] = useState<boolean | undefined>(store ? undefined : pageAnswer === true);
  useEffect(() => {
    let live = true;
    watchers.add(setGiven);
    if (store) {
      store.get(VOICE_CONSENT_ID).then(
        (doc) => live && setGiven(consentGiven(doc)),
        () => live && setGiven(false),
      );
    }
    return () => {
      live = false;
      watchers.delete(setGiven);
    };
  }, [store]);
  return given;
}
