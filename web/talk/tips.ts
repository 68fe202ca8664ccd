/** The tips setting: kept in browser storage, mirrored into the "state" document "tips". */
export const TIPS_KEY = "tovalune.tips";

export interface TipsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** On unless the storage says "off"; storage that can not be read counts as on. */
export function readTips(storage: TipsStorage | null | undefined): boolean {
  try {
    return storage?.getItem(TIPS_KEY) !== "off";
  } catch {
    return true;
  }
}

export interface TipsState {
  upsert(doc: Record<string, unknown>): Promise<unknown>;
}

/** Saves the setting in both places; a failed write is logged, the setting still changes. */
export function writeTips(
  on: boolean,
  storage: TipsStorage | null | undefined,
  state: TipsState | null | undefined,
  now: Date = new Date(),
): void {
  try {
    storage?.setItem(TIPS_KEY, on ? "on" : "off");
  } catch (error) {
    console.error("talk: the tips setting was not kept", error);
  }
  state
    ?.upsert({ _id: "tips", on, at: now.toISOString() })
    .catch((error: unknown) => console.error("talk: the tips setting was not stored", error));
}
