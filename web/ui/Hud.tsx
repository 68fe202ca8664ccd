import { Button } from "./Button";
import { windowDragHandlers } from "./DragBar";

export interface HudProps {
  /** Position of the current world in the world list, from 1. */
  worldNumber?: number;
  worldTitle?: string;
  /** The stage line ("Newcomer (Starter)"), shown for the first world only. */
  stage?: string;
  streakDays?: number;
  xp?: number;
  /** Shows "Back to the map" when given. */
  onBack?: () => void;
}

/** The header of the shell frame; a press outside its buttons moves the window inside the shell. */
export function Hud({
  worldNumber = 1,
  worldTitle = "Neverland",
  stage = "Newcomer (Starter)",
  streakDays = 0,
  xp = 0,
  onBack,
}: HudProps) {
  return (
    <header className="hud" {...windowDragHandlers()}>
      <span className="hud__name">Tovalune</span>
      {onBack && (
        <Button tone="violet" className="hud__back" onClick={onBack}>
          Back to the map
        </Button>
      )}
      <span className="hud__world">
        {`World ${worldNumber}: ${worldTitle}`}
        {worldNumber === 1 && stage && <span className="hud__stage">{stage}</span>}
      </span>
      <span className="hud__spacer" />
      <span className="hud__chip hud__chip--streak">{`${streakDays}-day streak`}</span>
      <span className="hud__chip hud__chip--xp">{`${xp} XP`}</span>
    </header>
  );
}
