import { giveVoiceConsent, withdrawVoiceConsent, type ConsentStore } from "../../speech";
import { Button } from "../Button";
import { appConfig } from "../../shell";
import { Sheet } from "../Sheet";

export interface ConsentSheetProps {
  store?: ConsentStore;
  onClose: () => void;
  /** Opened as a required step of the first run: it can not be swiped away, and "Not now" is a refusal. */
  required?: boolean;
}

/** "Your voice and AI": what is sent where, and the learner's answer. */
export function ConsentSheet({ store, onClose, required = false }: ConsentSheetProps) {
  const answer = (agree: boolean) => {
    const write = agree
      ? giveVoiceConsent(store)
      : required
        ? withdrawVoiceConsent(store)
        : Promise.resolve();
    write.catch((error: unknown) => console.warn("voice: the answer was not saved", error));
    onClose();
  };
  return (
    <Sheet title="Your voice and AI" locked={required} fit onClose={onClose}>
      <div className="consent">
        <p>
          When you speak, a speech-to-text service receives the recording of each sentence and
          changes it into text.
        </p>
        <p>
          In a talk, an AI service receives the text of the talk, your first name, your country and
          the character you chose, and writes the answers and the corrections.
        </p>
        <p>
          The recording is not kept. The texts of your talks stay in your account. You can change
          this choice later in the house.
        </p>
        <p className="consent__privacy">{appConfig().privacyUrl}</p>
        <div className="consent__actions">
          <Button onClick={() => answer(false)}>Not now</Button>
          <Button tone="green" onClick={() => answer(true)}>
            I agree
          </Button>
        </div>
      </div>
    </Sheet>
  );
}
