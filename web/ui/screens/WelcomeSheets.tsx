import { useEffect, useState } from "react";
import { VOICE_CONSENT_ID } from "../../speech";
import { useAppStore } from "../appStore";
import { Button } from "../Button";
import { appConfig } from "../../shell";
import { useInstallOffered } from "../install";
import { useDoc } from "../live";
import { Sheet } from "../Sheet";
import { requestSync } from "../syncSchedule";
import { ConsentSheet } from "../voice";
import {
  WELCOME_ID,
  firstWelcomeStep,
  nextWelcomeStep,
  welcomeDoc,
  welcomeDone,
  type WelcomeStep,
} from "../welcome";
import { CharacterPicker } from "./CharacterPicker";
import { CountryList } from "./CountryList";
import { InstallOffer } from "./InstallPart";

export interface WelcomeSheetsProps {
  now?: () => Date;
  /** Web page mode: an install sheet comes last where the browser can install the page. */
  web?: boolean;
}

/** The locked sheets of a first run: the voice, the country, the figure, in that order. */
export function WelcomeSheets({
  now = () => new Date(),
  web = appConfig().web,
}: WelcomeSheetsProps) {
  const store = useAppStore();
  const welcome = useDoc(store?.state, WELCOME_ID);
  const consent = useDoc(store?.state, VOICE_CONSENT_ID);
  const [step, setStep] = useState<WelcomeStep | null>(null);
  const [finished, setFinished] = useState(false);
  const [installing, setInstalling] = useState(false);
  const installOffered = useInstallOffered();
  const withInstall = web && installOffered;
  const loaded = !welcome.loading && !consent.loading;
  const done = welcomeDone(welcome.doc);

  useEffect(() => {
    if (loaded && !done && step === null) setStep(firstWelcomeStep(consent.doc));
  }, [loaded, done, step, consent.doc]);

  if (!store || !loaded || done || finished || step === null) return null;

  const moveOn = () => setStep((s) => (s === null ? s : nextWelcomeStep(s)));
  const finish = () => {
    setFinished(true);
    store.state.upsert(welcomeDoc(now())).then(requestSync, (error: unknown) => {
      console.warn("welcome: the first run was not recorded as done", error);
    });
  };

  if (step === "voice") return <ConsentSheet store={store.state} required onClose={moveOn} />;
  if (step === "country") {
    return (
      <Sheet title="Where do you live?" locked fit>
        <p className="welcome__note">
          The map has the season of your country, and the people of the game know where you are
          from.
        </p>
        <CountryList onPicked={moveOn} />
      </Sheet>
    );
  }
  if (installing) {
    return (
      <Sheet title="Install Tovalune" locked fit>
        <InstallOffer />
        <div className="welcome__actions">
          <Button onClick={finish}>Start</Button>
        </div>
      </Sheet>
    );
  }
  return (
    <Sheet title="Who are you on the map?" locked fit>
      <CharacterPicker />
      <p className="welcome__note">You can change this later in your house.</p>
      <div className="welcome__actions">
        {withInstall ? (
          <Button tone="green" onClick={() => setInstalling(true)}>
            Next
          </Button>
        ) : (
          <Button tone="green" onClick={finish}>
            Start
          </Button>
        )}
      </div>
    </Sheet>
  );
}
