import { VOICE_CONSENT_ID } from "../../speech";
import { useAppStore } from "../appStore";
import { useDoc } from "../live";
import type { Route } from "../route";
import { WELCOME_ID, welcomeDone } from "../welcome";
import { CrashLine } from "./CrashLine";
import { ResumeElsewhereSheet } from "./ResumeElsewhereSheet";
import { WelcomeSheets } from "./WelcomeSheets";

export interface MapSheetsProps {
  goTo: (route: Route) => void;
  /** The crash line shows here only while sign-in is off (else the sign-in screen shows it). */
  showCrash: boolean;
}

/** What the map route shows over the map: the first-run sheets, else the resume offer. */
export function MapSheets({ goTo, showCrash }: MapSheetsProps) {
  const store = useAppStore();
  const welcome = useDoc(store?.state, WELCOME_ID);
  // Loaded with the welcome sheets, so that the resume offer never flashes before them.
  const consent = useDoc(store?.state, VOICE_CONSENT_ID);
  const ready = !welcome.loading && !consent.loading;
  return (
    <>
      {showCrash && <CrashLine />}
      {ready && !welcomeDone(welcome.doc) ? (
        <WelcomeSheets />
      ) : ready ? (
        <ResumeElsewhereSheet goTo={goTo} />
      ) : null}
    </>
  );
}
