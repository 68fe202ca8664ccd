import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { expect, it } from "vitest";
import { IndexedDbStore } from "./indexeddb-store";

const request = <T>(req: IDBRequest<T>) =>
  new Promise<T>((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });

it('names its database "ndb:" + name at version 2 with its four object stores', async () => {
  const factory = new IDBFactory();
  const store = new IndexedDbStore({ indexedDB: factory });
  await store.open("tovalune");
  await store.close();
  const db = await request(factory.open("ndb:tovalune"));
  expect(db.version).toBe(2);
  expect([...db.objectStoreNames].sort()).toEqual(["blobs", "docs", "ix", "meta"]);
  const txn = db.transaction(["docs", "ix", "meta", "blobs"]);
  expect(txn.objectStore("docs").keyPath).toEqual(["c", "id"]);
  expect(txn.objectStore("ix").keyPath).toEqual(["c", "f", "k", "id"]);
  expect(txn.objectStore("meta").keyPath).toBe("k");
  expect(txn.objectStore("blobs").keyPath).toBe("ref");
  db.close();
});

it("adds the blobs store to a version 1 database and keeps its documents", async () => {
  const factory = new IDBFactory();
  const old = factory.open("ndb:up", 1);
  old.onupgradeneeded = () => {
    old.result.createObjectStore("docs", { keyPath: ["c", "id"] });
    old.result.createObjectStore("ix", { keyPath: ["c", "f", "k", "id"] });
    old.result.createObjectStore("meta", { keyPath: "k" });
  };
  const v1 = await request(old);
  const put = v1.transaction("docs", "readwrite").objectStore("docs");
  await request(put.put({ c: "a", id: "1", seq: 1, v: 1, doc: { _id: "1" } }));
  v1.close();

  const store = new IndexedDbStore({ indexedDB: factory });
  await store.open("up");
  const got = await store.tx(true, async (t) => {
    await t.putBlob("sha256:x", "t", new Uint8Array([5]));
    return t.get("a", "1");
  });
  expect(got).toEqual({ id: "1", seq: 1, v: 1, doc: { _id: "1" } });
  await store.close();
});

it("lets go when another page deletes the database and reopens on the next transaction", async () => {
  const factory = new IDBFactory();
  const store = new IndexedDbStore({ indexedDB: factory });
  await store.open("shared");
  await store.tx(true, (t) => t.put("a", { id: "1", seq: 1, v: 1, doc: {} }));
  // Another page deletes it: the deletion is blocked unless this page closes its connection.
  await request(factory.deleteDatabase("ndb:shared"));
  expect(await store.tx(false, (t) => t.all("a"))).toEqual([]);
  await store.tx(true, (t) => t.put("a", { id: "2", seq: 1, v: 1, doc: {} }));
  expect((await store.tx(false, (t) => t.all("a"))).map((r) => r.id)).toEqual(["2"]);
  await store.close();
});

it('fails with "ndb offline: the transaction was aborted" when the transaction aborts without an error', async () => {
  const store = new IndexedDbStore({ indexedDB: new IDBFactory() });
  await store.open("abort");
  // A transaction that ends aborted after the function has succeeded (the function hands back control
  // with the transaction still open, and something else aborts it).
  let txnRef: IDBTransaction | undefined;
  const origTransaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (
    this: IDBDatabase,
    ...args: Parameters<IDBDatabase["transaction"]>
  ) {
    txnRef = origTransaction.apply(this, args);
    return txnRef;
  } as IDBDatabase["transaction"];
  try {
    const run = store.tx(true, async (t) => {
      await t.put("a", { id: "1", seq: 1, v: 1, doc: {} });
      txnRef!.abort();
    });
    await expect(run).rejects.toThrow("ndb offline: the transaction was aborted");
  } finally {
    IDBDatabase.prototype.transaction = origTransaction;
  }
  expect(await store.tx(false, (t) => t.all("a"))).toEqual([]);
  await store.close();
});
