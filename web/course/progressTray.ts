/** The menu-bar panel's summary ("tray-state") and the menu-bar title. */

/** The "tray-state" payload; its keys are always in this order. */
export interface TrayState {
  readonly streak: number;
  readonly playedToday: boolean;
  readonly xp: number;
  readonly xpToday: number;
  readonly due: number;
  /** Title of the current world. */
  readonly world: string;
  /** Title of today's level; "" until it has been worked out. */
  readonly level: string;
}

/** A `TrayState` built key by key, so its JSON text keeps the fixed key order whatever the input. */
export function trayState(values: TrayState): TrayState {
  return {
    streak: values.streak,
    playedToday: values.playedToday,
    xp: values.xp,
    xpToday: values.xpToday,
    due: values.due,
    world: values.world,
    level: values.level,
  };
}

/** The text beside the menu-bar icon: the streak in days, or nothing without a streak. */
export function trayTitle(streak: number): string {
  return streak > 0 ? String(streak) : "";
}
