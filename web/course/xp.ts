/** Granting XP: the one write that adds to the learner's XP, an event in the "xp" collection. */
import { xpEvent, type XpReason } from "./progress";

/** The part of the application store that XP is written to. */
export interface XpStore {
  readonly xp: { insert(doc: Record<string, unknown>): Promise<unknown> };
}

/**
 * Inserts one XP event (`amount` for `reason`, at `now`); everything derived from XP follows from
 * the insert through the live queries. A non-positive or non-finite amount is refused unwritten.
 */
export async function awardXp(
  store: XpStore,
  amount: number,
  reason: XpReason,
  now: Date = new Date(),
): Promise<void> {
  await store.xp.insert(xpEvent(amount, reason, now));
}
