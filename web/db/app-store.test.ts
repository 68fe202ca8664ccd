import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { appDbName, createAppStore, ownerStamp, stamped, type KeyValueStorage } from "./app-store";
import { IndexedDbStore } from "./indexeddb-store";

const memoryStorage = (
  init: Record<string, string> = {},
): KeyValueStorage & { data: Map<string, string> } => {
  const data = new Map(Object.entries(init));
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
};

const NOW = Date.UTC(2025, 4, 6, 7, 8, 9, 10);
const make = (storage: KeyValueStorage) => {
  let n = 0;
  return createAppStore({
    storage,
    store: new IndexedDbStore({ indexedDB: new IDBFactory() }),
    now: () => NOW,
    randomUUID: () => `device-${++n}`,
  });
};

describe("the application's database name", () => {
  it.each([
    [null, "tovalune"],
    ["", "tovalune"],
    ["a/b c", "tovalune-abc"],
    ["user_42-X", "tovalune-user_42-X"],
    ["é/ ☃", "tovalune"],
  ])("for account %j is %s", (account, name) => {
    expect(appDbName(account)).toBe(name);
    const storage = memoryStorage(account === null ? {} : { "tovalune.account": account });
    expect(make(storage).db.name).toBe(name);
  });
});

describe("AppStore", () => {
  it("has the seven collections with their definitions, stamped and plain", () => {
    const app = make(memoryStorage());
    const names = ["cards", "progress", "xp", "talks", "profile", "runs", "state"] as const;
    expect(Object.keys(app.plain)).toEqual(names);
    expect(names.map((n) => app[n].definition)).toEqual([
      { time: "at", indexes: ["due", "source"] },
      { time: "at", indexes: ["world"] },
      { time: "at", indexes: ["at"] },
      { time: "at", indexes: ["topic"] },
      {},
      { time: "at" },
      {},
    ]);
    expect(app.cards.name).toBe("cards");
  });

  it("stamps inserts and upserts with the stored account, overwriting the caller's fields", async () => {
    const storage = memoryStorage({
      "tovalune.account": "u1",
      "tovalune.provider": "zarvo",
      "tovalune.session": "s9",
    });
    const app = make(storage);
    await app.state.upsert({ _id: "doing", level: "l1", user_id: "someone else" });
    await app.xp.insert([{ _id: "x1", amount: 10 }]);
    const stamp = {
      user_id: "u1",
      provider: "zarvo",
      session_id: "s9",
      device_id: "device-1",
      updated_at: "2025-05-06T07:08:09.010Z",
    };
    expect(await app.state.get("doing")).toEqual({ _v: 1, _id: "doing", level: "l1", ...stamp });
    expect(await app.xp.get("x1")).toEqual({ _v: 1, _id: "x1", amount: 10, ...stamp });
    expect(storage.data.get("tovalune.device")).toBe("device-1");
  });

  it("reads the account afresh for every write and adds nothing without one", async () => {
    const storage = memoryStorage();
    const app = make(storage);
    await app.profile.upsert({ _id: "me", name: "Ana" });
    expect(await app.profile.get("me")).toEqual({ _v: 1, _id: "me", name: "Ana" });
    storage.data.set("tovalune.account", "u2");
    await app.profile.upsert({ _id: "me", name: "Bia" });
    expect(await app.profile.get("me")).toEqual({
      _v: 2,
      _id: "me",
      name: "Bia",
      user_id: "u2",
      device_id: "device-1",
      updated_at: "2025-05-06T07:08:09.010Z",
    });
    expect(storage.data.has("tovalune.session")).toBe(false);
  });

  it("leaves writes through plain unstamped, and stamps the $set of updates", async () => {
    const storage = memoryStorage({ "tovalune.account": "u1", "tovalune.device": "d0" });
    const app = make(storage);
    await app.plain.runs.insert({ _id: "r1" });
    expect(await app.runs.get("r1")).toEqual({ _v: 1, _id: "r1" });

    // A collection with an update operation, as the write engine gives it.
    const calls: unknown[][] = [];
    const withUpdate = Object.assign(Object.create(app.plain.cards) as object, {
      update: (...args: unknown[]) => (calls.push(args), "done"),
    });
    const wrapped = stamped(withUpdate, ownerStamp({ storage, now: () => NOW }));
    expect(wrapped.update("c1", { $set: { due: 1 }, $inc: { n: 1 } }, { guard: {} })).toBe("done");
    expect(calls).toEqual([
      [
        "c1",
        {
          $set: { due: 1, user_id: "u1", device_id: "d0", updated_at: "2025-05-06T07:08:09.010Z" },
          $inc: { n: 1 },
        },
        { guard: {} },
      ],
    ]);
  });
});
