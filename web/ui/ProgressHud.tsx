import { useEffect } from "react";
import { trayTitle } from "../course";
import { setSpeechLand } from "../speech";
import { nativeShell } from "../shell";
import { Hud } from "./Hud";
import { useToday, useWorldProgress, useXpTotals } from "./progress";

/** The native side's answer while the menu-bar icon is not built. */
const TRAY_NOT_BUILT = "not available in this build";

/** Shows the streak beside the menu-bar icon whenever it changes (inside the shell only). */
export function useMenuBarTitle(streak: number | undefined): void {
  useEffect(() => {
    const shell = nativeShell();
    if (!shell || streak === undefined) return;
    shell.invoke("tray_set_title", { title: trayTitle(streak) }).catch((err: unknown) => {
      if (!String(err instanceof Error ? err.message : err).includes(TRAY_NOT_BUILT))
        console.warn("tray: the menu-bar title was not set", err);
    });
  }, [streak]);
}

/** The HUD with the learner's world, stage, streak and XP. */
export function ProgressHud({ onBack }: { onBack?: () => void }) {
  const now = useToday();
  const { loaded: xpLoaded, totals } = useXpTotals(now);
  const progress = useWorldProgress();
  useMenuBarTitle(xpLoaded ? totals.streak : undefined);
  // Speech is asked for in the current world's land (its accent and voice).
  const worldId = progress.world.id;
  useEffect(() => setSpeechLand(worldId), [worldId]);
  const stage = progress.stage && `${progress.stage.stage.title} (${progress.stage.stage.level})`;
  return (
    <Hud
      worldNumber={progress.worldNumber}
      worldTitle={progress.world.title}
      stage={stage ?? ""}
      streakDays={totals.streak}
      xp={totals.xp}
      onBack={onBack}
    />
  );
}
