/** The "doing" document: what the learner is in the middle of, so another device can offer it. */

import type { Route } from "./route";
import { requestSync } from "./syncSchedule";

export const DOING_ID = "doing";

export type DoingFields =
  { kind: "lesson" | "talk"; route: Route; ended: false; at: string } | { ended: true; at: string };

/**
 * The fields to upsert into "doing" when the shell moves from `current` to `next`, or null.
 * Entering a talk or a normal lesson records it; coming back to the map marks it ended (the
 * upsert merges, so kind and route stay). A practice run (`only`) leaves it alone.
 */
export function doingUpdate(current: Route, next: Route, at: string): DoingFields | null {
  if (next.name === "talk" || (next.name === "lesson" && next.only === undefined)) {
    return { kind: next.name, route: next, ended: false, at };
  }
  if (next.name === "map" && current.name !== "map") return { ended: true, at };
  return null;
}

/** Where "doing" is written: the "state" collection of the application store. */
export interface DoingStore {
  upsert(doc: Record<string, unknown> & { _id: string }): Promise<unknown>;
}

/** Records a route change in "doing"; a failed write only costs the offer on another device. */
export function recordDoing(
  state: DoingStore,
  now: () => Date = () => new Date(),
): (current: Route, next: Route) => void {
  return (current, next) => {
    const fields = doingUpdate(current, next, now().toISOString());
    if (fields === null) return;
    // A run marked ended goes to the other devices soon, so they stop offering it.
    state
      .upsert({ _id: DOING_ID, ...fields })
      .then(fields.ended ? requestSync : undefined, (error: unknown) => {
        console.warn("doing: the place could not be saved", error);
      });
  };
}
