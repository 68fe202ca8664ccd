import { useEffect, useRef, useState } from "react";
import { trayState, type TrayState } from "../course";
import { nativeShell, type TovaluneShell } from "../shell";
import { useDueCount, useWorldProgress, useXpTotals } from "./progress";

/**
 * Keeps the menu-bar panel's summary current: emits "tray-state" whenever its JSON text changes and
 * answers every "tray-ask" with the last state, renewing the instant cards are counted at.
 */
export function TrayStatePublisher({ shell = nativeShell() }: { shell?: TovaluneShell | null }) {
  if (!shell) return null;
  return <Publisher shell={shell} />;
}

function Publisher({ shell }: { shell: TovaluneShell }) {
  const [now, setNow] = useState(() => new Date());
  const xp = useXpTotals(now);
  const due = useDueCount(now);
  const progress = useWorldProgress();
  const last = useRef<{ json: string; state: TrayState } | null>(null);

  const loaded = xp.loaded && due.loaded && progress.loaded;
  const state: TrayState | null = loaded
    ? trayState({
        ...xp.totals,
        due: due.due,
        world: progress.world.title,
        level: progress.todaysLevel.title,
      })
    : null;
  const json = state === null ? "" : JSON.stringify(state);

  useEffect(() => {
    if (state === null || json === last.current?.json) return;
    last.current = { json, state };
    shell.emit("tray-state", state);
    // `json` stands for `state`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [json, shell]);

  useEffect(
    () =>
      shell.listen("tray-ask", () => {
        if (last.current) shell.emit("tray-state", last.current.state);
        setNow(new Date());
      }),
    [shell],
  );
  return null;
}
