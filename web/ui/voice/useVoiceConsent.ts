import { useEffect, useState } from "react";
import {
  VOICE_CONSENT_ID,
  consentGiven,
  pageVoiceConsent,
  watchVoiceConsent,
  type ConsentStore,
} from "../../speech";

/** Consent as the screen sees it: undefined while it loads, then true or false. */
export function useVoiceConsent(store?: ConsentStore): boolean | undefined {
  const [given, setGiven] = useState<boolean | undefined>(
    store ? undefined : pageVoiceConsent() === true,
  );
  useEffect(() => {
    let live = true;
    const stop = watchVoiceConsent(setGiven);
    if (store) {
      store.get(VOICE_CONSENT_ID).then(
        (doc) => live && setGiven(consentGiven(doc)),
        () => live && setGiven(false),
      );
    }
    return () => {
      live = false;
      stop();
    };
  }, [store]);
  return given;
}
