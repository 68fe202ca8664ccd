import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NdbChange } from "./collection";
import { INITIAL_STATE, LiveQuery, type LiveSource } from "./live";
import { Ndb } from "./ndb";
import { TEST_BACKENDS, eachTestDb } from "./test-stores";

// A load whose runs settle when the test says so.
function gatedLoad() {
  const runs: { resolve: (v: string) => void; reject: (e: unknown) => void }[] = [];
  const load = () =>
    new Promise<string>((resolve, reject) => {
      runs.push({ resolve, reject });
    });
  return { load, runs };
}

const turn = () => new Promise<void>((r) => setTimeout(r, 0));

function fakeSource(): LiveSource & { emit: () => void; watching: () => boolean } {
  let callback: ((e: NdbChange) => void) | undefined;
  return {
    name: "c",
    watch: (_filter, cb) => {
      callback = cb;
      return () => (callback = undefined);
    },
    emit: () => callback?.({ op: "truncate", coll: "c" }),
    watching: () => callback !== undefined,
  };
}

describe("LiveQuery", () => {
  it("starts from the one shared initial state, or from seed data still loading", () => {
    const src = fakeSource();
    const a = new LiveQuery(src, async () => 1);
    const b = new LiveQuery(src, async () => 1, null, {
      data: undefined,
      loading: false,
      error: null,
    });
    expect(a.snapshot()).toBe(INITIAL_STATE);
    expect(b.snapshot()).toBe(INITIAL_STATE);
    const seeded = new LiveQuery(src, async () => 2, null, {
      data: 7,
      loading: false,
      error: new Error("old"),
    });
    expect(seeded.snapshot()).toEqual({ data: 7, loading: true, error: null });
  });

  it("drops a load that finishes after a newer one", async () => {
    const src = fakeSource();
    const { load, runs } = gatedLoad();
    const live = new LiveQuery(src, load);
    const seen: unknown[] = [];
    live.subscribe(() => seen.push(live.snapshot().data));
    await turn();
    src.emit();
    await turn();
    expect(runs).toHaveLength(2);
    runs[1]!.resolve("new");
    await turn();
    runs[0]!.resolve("old");
    await turn();
    expect(live.snapshot()).toEqual({ data: "new", loading: false, error: null });
    expect(seen).toEqual(["new"]);
  });

  it("keeps the old data beside an error and clears the error on the next good load", async () => {
    const src = fakeSource();
    const { load, runs } = gatedLoad();
    const live = new LiveQuery(src, load);
    live.subscribe(() => undefined);
    await turn();
    runs[0]!.resolve("v1");
    await turn();
    const good = live.snapshot();
    src.emit();
    await turn();
    expect(live.snapshot()).toBe(good);
    runs[1]!.reject("offline");
    await turn();
    expect(live.snapshot()).toEqual({ data: "v1", loading: false, error: new Error("offline") });
    src.emit();
    await turn();
    runs[2]!.resolve("v2");
    await turn();
    expect(live.snapshot()).toEqual({ data: "v2", loading: false, error: null });
  });

  it("watches only while it has listeners", async () => {
    const src = fakeSource();
    let loads = 0;
    const live = new LiveQuery(src, async () => ++loads);
    const off1 = live.subscribe(() => undefined);
    const off2 = live.subscribe(() => undefined);
    await turn();
    expect([loads, src.watching()]).toEqual([1, true]);
    off1();
    expect(src.watching()).toBe(true);
    off2();
    expect(src.watching()).toBe(false);
    src.emit();
    await turn();
    expect(loads).toBe(1);
    live.subscribe(() => undefined);
    await turn();
    expect(loads).toBe(2);
  });
});

describe.each(TEST_BACKENDS)("watches and live queries on $name", (backend) => {
  let db: Ndb;

  eachTestDb(backend, (made) => ({ db } = made));

  it("reloads once for all the events of one turn", async () => {
    const c = db.collection("m", { indexes: ["w"] });
    await c.insert([1, 2, 3, 4].map((n) => ({ _id: `d${n}`, w: "a" })));
    let loads = 0;
    const live = new LiveQuery(c, () => (loads++, c.search()));
    live.subscribe(() => undefined);
    await vi.waitFor(() => expect(live.snapshot().loading).toBe(false));
    expect(await c.deleteBy({ w: "a" }, { many: true })).toEqual({ deleted: 4 });
    await vi.waitFor(() => expect(live.snapshot().data?.total).toBe(0));
    expect(loads).toBe(2);
  });

  it("calls a watch with a filter only for its documents, truncates and filterless deletes", async () => {
    const c = db.collection("w");
    const seen: string[] = [];
    const stop = c.watch({ _id: "a" }, (e) => seen.push(`${e.op}:${e._id ?? ""}`));
    const all: string[] = [];
    db.listen("w", (e) => all.push(e.op));
    await c.insert([{ _id: "a" }, { _id: "b" }]);
    await c.update("b", { $set: { x: 1 } });
    await c.update("a", { $set: { x: 1 } });
    await c.delete("b");
    await c.delete("a");
    await c.truncate();
    expect(seen).toEqual(["insert:a", "update:a", "delete:a", "truncate:"]);
    expect(all).toEqual(["insert", "insert", "update", "update", "delete", "delete", "truncate"]);
    stop();
    await c.insert({ _id: "a" });
    expect(seen).toHaveLength(4);
  });

  it("keeps delivering when a listener throws", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const got: string[] = [];
    db.listen("x", () => {
      throw new Error("boom");
    });
    db.listen("x", (e) => got.push(e._id!));
    await db.collection("x").insert([{ _id: "1" }, { _id: "2" }]);
    expect(got).toEqual(["1", "2"]);
    expect(log).toHaveBeenCalledWith("ndb offline: a watch callback failed", expect.any(Error));
  });
});

describe.each(TEST_BACKENDS)("the change channel between pages on $name", (backend) => {
  let env: ReturnType<(typeof TEST_BACKENDS)[number]["fresh"]>;
  let pages: Ndb[];

  beforeEach(() => {
    env = backend.fresh();
    const name = `shared-${backend.name}`;
    pages = [0, 1].map(() => new Ndb(name, { store: env.make() }));
  });
  afterEach(async () => {
    for (const page of pages) await page.close();
    env.cleanup();
  });

  it("tells the other page of each write, without documents over 64 Ki", async () => {
    const [writer, reader] = pages as [Ndb, Ndb];
    const heard: NdbChange[] = [];
    const matched: NdbChange[] = [];
    await reader.collection("c").count();
    reader.listen("c", (e) => heard.push(e));
    reader.collection("c").watch({ big: true }, (e) => matched.push(e));
    const w = writer.collection("c");
    const big = "x".repeat(70_000);
    await w.insert({ _id: "small", big: false });
    await w.insert({ _id: "large", big: true, text: big });
    // The large document came without its text: the filtered watch reads it by id.
    await vi.waitFor(() => expect(matched).toHaveLength(1));
    expect(matched[0]).toMatchObject({ op: "insert", _id: "large", doc: { _v: 1, text: big } });
    await w.delete("large");
    await vi.waitFor(() => expect(heard).toHaveLength(3));
    expect(heard.map((e) => [e.op, e._id, e.doc !== undefined])).toEqual([
      ["insert", "small", true],
      ["insert", "large", false],
      ["delete", "large", false],
    ]);
    // The delete came without its document, so the filtered watch hears it too.
    await vi.waitFor(() => expect(matched.map((e) => e.op)).toEqual(["insert", "delete"]));
  });

  it("posts nothing when broadcasting is off", async () => {
    const quiet = new Ndb(pages[0]!.name, { store: env.make(), broadcast: false });
    const heard: NdbChange[] = [];
    await pages[1]!.collection("c").count();
    pages[1]!.listen("c", (e) => heard.push(e));
    await quiet.collection("c").insert({ _id: "q" });
    await pages[0]!.collection("c").insert({ _id: "p" });
    await vi.waitFor(() => expect(heard).toHaveLength(1));
    expect(heard[0]!._id).toBe("p");
    await quiet.close();
  });
});
