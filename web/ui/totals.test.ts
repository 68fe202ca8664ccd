import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { xpTotals, type XpDoc } from "../course";
import { DueTally, XpTally } from "./progress";
import { testAppStore, type TestAppStore } from "./test-app-store";

const DAY = 86_400_000;
const NOW = new Date("2025-03-20T12:00:00Z");

let t: TestAppStore;
beforeEach(() => {
  t = testAppStore();
});
afterEach(() => t.close());

// Waits until the tally has taken in everything written so far.
async function settled(tally: { snapshot: () => number }): Promise<void> {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
  void tally.snapshot();
}

// A small seeded generator, so that a failing run can be repeated.
function random(seed: number): () => number {
  let s = seed;
  return () => (s = (s * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
}

describe("XpTally", () => {
  it.each([1, 2, 3])("equals a full recount after random writes (seed %i)", async (seed) => {
    const next = random(seed);
    const xp = t.store.xp;
    const day = (n: number) => new Date(NOW.getTime() - n * DAY).toISOString();
    // History before the tally starts, and writes while and after it loads.
    await xp.insert(
      Array.from({ length: 30 }, (_, i) => ({ _id: `h${i}`, amount: 5, at: day(i % 4) })),
    );
    const tally = new XpTally(xp);
    const stop = tally.subscribe(() => undefined);
    const ids = Array.from({ length: 30 }, (_, i) => `h${i}`);
    for (let step = 0; step < 60; step++) {
      const pick = ids[Math.floor(next() * ids.length)];
      const r = next();
      if (step === 30) {
        await xp.truncate();
        ids.length = 0;
      } else if (r < 0.45 || !pick) {
        const id = `n${step}`;
        ids.push(id);
        await xp.insert({
          _id: id,
          amount: Math.ceil(next() * 20),
          at: day(Math.floor(next() * 6)),
        });
      } else if (r < 0.65) {
        await xp.update(pick, {
          $set: { amount: Math.ceil(next() * 30), at: day(Math.floor(next() * 3)) },
        });
      } else if (r < 0.8) {
        await xp.update(pick, { $set: { amount: "not a number" } });
      } else {
        await xp.delete(pick);
        ids.splice(ids.indexOf(pick), 1);
      }
      // Each step, so that a total that drifts and comes back is caught too.
      await settled(tally);
      const recount = xpTotals((await xp.all()) as XpDoc[], NOW);
      expect(tally.loaded).toBe(true);
      expect({ step, ...tally.totals(NOW) }).toEqual({ step, ...recount });
    }
    expect(tally.totals(NOW).xp).toBeGreaterThan(0);
    stop();
  });
});

describe("DueTally", () => {
  it("follows the cards' writes with the store's count", async () => {
    const cards = t.store.cards;
    const at = (n: number) => new Date(NOW.getTime() + n * DAY).toISOString();
    await cards.insert([
      { _id: "a", due: at(-2) },
      { _id: "b", due: at(0) },
      { _id: "c", due: at(3) },
    ]);
    const tally = new DueTally(cards, NOW.toISOString());
    const seen: number[] = [];
    const stop = tally.subscribe(() => seen.push(tally.count));
    await settled(tally);
    expect(tally.count).toBe(2);
    await cards.update("c", { $set: { due: at(-1) } });
    await cards.insert({ _id: "d", due: at(-5) });
    await cards.delete("a");
    await settled(tally);
    expect(tally.count).toBe(3);
    expect(seen.at(-1)).toBe(3);
    stop();
  });
});
