import { createCanvas } from "@napi-rs/canvas";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ACCOUNT_KEY } from "../db";
import { Syncer, type Change } from "../sync";
import { FakeSyncServer } from "../sync/test-server";
import { TIPS_KEY } from "../talk";
import { MapView, TILE_PX, resetMapMemory, sharedAtlas, type Ctx } from "./map";
import { createSyncSchedule, type SyncSchedule, type TakenPlace } from "./syncSchedule";
import { testAppStore, type TestAppStore } from "./test-app-store";

let app: TestAppStore;
let server: FakeSyncServer;
let storage: Map<string, string>;
let schedule: SyncSchedule;
let syncer: Syncer;

const kv = () => ({
  getItem: (k: string) => storage.get(k) ?? null,
  setItem: (k: string, v: string) => void storage.set(k, v),
});

const later = "2030-01-01T00:00:00.000Z";
const fromElsewhere = (id: string, fields: Record<string, unknown>): Change => ({
  collection: "state",
  id,
  updated_at: later,
  doc: { ...fields, updated_at: later },
});

beforeEach(() => {
  app = testAppStore();
  server = new FakeSyncServer();
  storage = new Map([[ACCOUNT_KEY, "acct-1"]]);
  syncer = new Syncer({
    plain: app.store.plain,
    send: server.send,
    storage: kv(),
    log: () => {},
  });
  schedule = createSyncSchedule(syncer, kv());
});

afterEach(async () => {
  schedule.dispose();
  vi.useRealTimers();
  resetMapMemory();
  await app.close();
});

describe("the sync schedule", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  });

  it("starts at once on sign-in, stops on sign-out, and starts at once again", async () => {
    schedule.follow("signedIn", "acct-1");
    await vi.advanceTimersByTimeAsync(0);
    expect(server.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(server.requests).toHaveLength(2);

    schedule.requestSync();
    schedule.follow("signedOut", "acct-1");
    await vi.advanceTimersByTimeAsync(300_000);
    expect(server.requests).toHaveLength(2);
    // Asking while signed out sends nothing either.
    schedule.requestSync();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(server.requests).toHaveLength(2);

    schedule.follow("signedIn", "acct-1");
    await vi.advanceTimersByTimeAsync(0);
    expect(server.requests).toHaveLength(3);
  });

  it.each([
    ["off", "acct-1"],
    ["loading", "acct-1"],
    ["signingIn", "acct-1"],
    ["signedIn", null],
  ] as const)("does not sync with the status %s and account %s", async (status, account) => {
    schedule.follow(status, account);
    schedule.requestSync();
    await schedule.firstSync();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(server.requests).toEqual([]);
  });

  it("sends a requested sync 3 s after the request while signed in", async () => {
    schedule.follow("signedIn", "acct-1");
    await vi.advanceTimersByTimeAsync(0);
    schedule.requestSync();
    await vi.advanceTimersByTimeAsync(2_999);
    expect(server.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(server.requests).toHaveLength(2);
  });
});

describe("documents from other devices", () => {
  beforeEach(() => schedule.follow("signedIn", "acct-1"));

  it("hands the spot and the rides to the map on show, and the tips setting to local storage", async () => {
    const places: TakenPlace[] = [];
    const stop = schedule.onPlace((p) => places.push(p));
    server.seed([
      fromElsewhere("spot", { x: 40, y: 50, dir: "up" }),
      fromElsewhere("rides", { cars: [{ x: 1, y: 2, dir: "left" }], driving: 0 }),
      fromElsewhere("tips", { on: false }),
      fromElsewhere("welcome", { done: true }),
    ]);
    // Joins the sync that signing in started.
    await syncer.syncNow();
    expect(places).toEqual([
      { spot: { x: 40, y: 50, dir: "up" } },
      { rides: { cars: [{ x: 1, y: 2, dir: "left" }], driving: 0 } },
    ]);
    expect(storage.get(TIPS_KEY)).toBe("off");
    stop();
  });

  it("lets the next showing of the map restore a spot that came while no map was on show", async () => {
    const atlas = sharedAtlas();
    const w0 = atlas.regions[0]!;
    const make = (saved?: ConstructorParameters<typeof MapView>[0]["saved"]) =>
      new MapView({
        callbacks: {
          near() {},
          rest() {},
          enter() {},
          pick() {},
          inspect() {},
          walk() {},
          arrive() {},
        },
        makeSurface: (w, h) => {
          const canvas = createCanvas(w, h);
          return { canvas, ctx: canvas.getContext("2d") as unknown as Ctx };
        },
        world: w0.id,
        season: "summer",
        look: { hair: "#000", shirt: "#fff", skin: "#ccc" },
        nightLevel: () => 0,
        reducedMotion: true,
        ...(saved ? { saved } : {}),
      });
    const here = {
      x: (w0.x + 30) * TILE_PX + 8,
      y: (w0.y + 17) * TILE_PX + 10,
      dir: "left" as const,
    };
    make().takeOver({ spot: here });
    const there = { ...here, y: here.y + TILE_PX };
    server.seed([fromElsewhere("spot", there)]);
    await syncer.syncNow();
    const stored = (await app.store.plain.state.get("spot"))!;
    expect(stored).toMatchObject(there);
    const spot = { x: stored.x as number, y: stored.y as number, dir: stored.dir as "left" };
    expect(make({ spot }).playerPosition).toMatchObject(there);
  });
});
