import { useEffect, useState } from "react";
import { nativeShell } from "../../shell";
import "./crashLine.css";

export const CRASH_LEAD = "The app closed by itself the last time. Please send us this line: ";

// Asked once per page: reading the record deletes it, and the map may be shown many times.
let asked: Promise<string | null> | undefined;

/** The crash record of the last run, asked of the shell once; null outside it or with none. */
export function takeCrashRecord(): Promise<string | null> {
  asked ??= (async () => {
    const shell = nativeShell();
    if (!shell) return null;
    try {
      const record = await shell.invoke("crash_take");
      return typeof record === "string" && record.trim() !== "" ? record : null;
    } catch {
      return null;
    }
  })();
  return asked;
}

/** Forgets the asked record (tests). */
export function resetCrashRecord(): void {
  asked = undefined;
}

/** The record of the last run's crash, with the words that ask the learner to send it. */
export function CrashLine() {
  const [record, setRecord] = useState<string | null>(null);
  const [closed, setClosed] = useState(false);
  useEffect(() => {
    let live = true;
    void takeCrashRecord().then((r) => live && setRecord(r));
    return () => {
      live = false;
    };
  }, []);
  if (record === null || closed) return null;
  return (
    <div className="crash-line" role="status" data-testid="crash-line">
      <p>
        {CRASH_LEAD}
        <code>{record}</code>
      </p>
      <button type="button" className="choice" onClick={() => setClosed(true)}>
        Close
      </button>
    </div>
  );
}
