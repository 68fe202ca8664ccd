import { useState } from "react";
import { DEVICE_KEY } from "../../db";
import { useAppStore } from "../appStore";
import { Button } from "../Button";
import { DOING_ID } from "../doing";
import { useDoc } from "../live";
import { resumeOffer } from "../resume";
import type { Route } from "../route";
import { Sheet } from "../Sheet";
import { requestSync } from "../syncSchedule";

function thisDeviceId(): string | null {
  try {
    return window.localStorage.getItem(DEVICE_KEY);
  } catch {
    return null;
  }
}

export interface ResumeElsewhereSheetProps {
  goTo: (route: Route) => void;
  deviceId?: () => string | null;
  now?: () => Date;
}

/** "Welcome back": offers the lesson or talk left open on another device. */
export function ResumeElsewhereSheet({
  goTo,
  deviceId = thisDeviceId,
  now = () => new Date(),
}: ResumeElsewhereSheetProps) {
  const store = useAppStore();
  const doing = useDoc(store?.state, DOING_ID);
  const [closed, setClosed] = useState(false);
  if (!store || doing.loading || closed) return null;
  const offer = resumeOffer(doing.doc, deviceId(), now());
  if (!offer) return null;

  const endIt = () => {
    setClosed(true);
    store.state
      .upsert({ _id: DOING_ID, ended: true, at: now().toISOString() })
      .then(requestSync)
      .catch((error: unknown) => console.warn("doing: the place could not be saved", error));
  };
  const resume = () => {
    setClosed(true);
    if (offer.route) goTo(offer.route);
  };
  return (
    <Sheet title="Welcome back" fit onClose={endIt}>
      <p>{offer.text}</p>
      <p className="welcome__note">{offer.note}</p>
      <div className="welcome__actions">
        <Button onClick={endIt}>Not now</Button>
        <Button tone="green" onClick={resume}>
          {offer.button}
        </Button>
      </div>
    </Sheet>
  );
}
