import { afterEach, describe, expect, it } from "vitest";
import { createAppStore, type AppStore } from "../db/app-store";
import { TEST_BACKENDS } from "../db/test-stores";
import { XP_AWARDS } from "./progress";
import { awardXp } from "./xp";

function memoryStorage(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
  };
}

describe.each(TEST_BACKENDS)("awardXp on $name", (backend) => {
  let cleanup = () => undefined as void;
  afterEach(() => cleanup());

  function open(storage = memoryStorage()): AppStore {
    const fresh = backend.fresh();
    cleanup = fresh.cleanup;
    return createAppStore({ storage, store: fresh.make(), now: () => 0 });
  }

  it("inserts one event with amount, reason and time, stamped with the owner", async () => {
    const store = open(memoryStorage({ "tovalune.account": "u1" }));
    const at = new Date("2025-03-09T12:00:00.000Z");
    await awardXp(store, XP_AWARDS.exercise, "exercise", at);
    await awardXp(store, XP_AWARDS.review, "review", at);
    const docs = await store.xp.sort({ amount: -1 }).all();
    expect(docs).toHaveLength(2);
    expect(docs[0]).toMatchObject({
      amount: 10,
      reason: "exercise",
      at: at.toISOString(),
      user_id: "u1",
    });
    expect(docs[1]).toMatchObject({ amount: 1, reason: "review" });
    await store.db.close();
  });

  it.each([0, -5, Number.NaN, Number.POSITIVE_INFINITY])(
    "refuses the amount %s and writes nothing",
    async (amount) => {
      const store = open();
      await expect(awardXp(store, amount, "exercise")).rejects.toThrow(/not an XP amount/);
      expect(await store.xp.count()).toBe(0);
      await store.db.close();
    },
  );
});
