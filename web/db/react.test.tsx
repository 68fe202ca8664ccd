// @vitest-environment happy-dom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { NdbCollection } from "./collection";
import type { Ndb } from "./ndb";
import { NdbProvider, useDoc, useSearch, type CollectionRef } from "./react";
import type { SearchBody } from "./search";
import { TEST_BACKENDS, eachTestDb } from "./test-stores";

function Items({ coll, body }: { coll: CollectionRef; body?: SearchBody }) {
  const { rows, total, loading, error } = useSearch(coll, body);
  const ids = rows.map((r) => r._id);
  return (
    <p data-testid="items">{JSON.stringify({ ids, total, loading, error: error?.message })}</p>
  );
}

function One({ coll, id }: { coll: CollectionRef; id: string }) {
  const { doc, loading } = useDoc(coll, id);
  return <p data-testid="doc">{JSON.stringify({ doc, loading })}</p>;
}

const shown = (testId: string) => JSON.parse(screen.getByTestId(testId).textContent ?? "null");

// The collection with its reads counted, and searches that wait while the gate is held.
function gated(coll: NdbCollection) {
  const calls = { search: 0, get: 0 };
  let gate: Promise<void> | undefined;
  let open = () => undefined as void;
  const proxy = new Proxy(coll, {
    get(target, prop, receiver) {
      if (prop === "search") {
        return async (body?: SearchBody) => {
          calls.search++;
          if (gate) await gate;
          return target.search(body);
        };
      }
      if (prop === "get") {
        return (id: string) => {
          calls.get++;
          return target.get(id);
        };
      }
      return Reflect.get(target, prop, receiver);
    },
  });
  return {
    proxy,
    calls,
    hold: () => (gate = new Promise<void>((r) => (open = r))),
    release: () => {
      gate = undefined;
      open();
    },
  };
}

describe.each(TEST_BACKENDS)("view bindings on $name", (backend) => {
  let db: Ndb;

  eachTestDb(backend, (made) => ({ db } = made));
  afterEach(() => {
    cleanup();
  });

  const inProvider = (ui: React.ReactNode) => (
    <StrictMode>
      <NdbProvider db={db}>{ui}</NdbProvider>
    </StrictMode>
  );

  it("follows the writes of its collection, looked up by name", async () => {
    render(inProvider(<Items coll="items" body={{ sort: { n: 1 } }} />));
    expect(shown("items")).toEqual({ ids: [], total: 0, loading: true });
    await waitFor(() => expect(shown("items").loading).toBe(false));
    await act(() =>
      db.collection("items").insert([
        { _id: "b", n: 2 },
        { _id: "a", n: 1 },
      ]),
    );
    await waitFor(() =>
      expect(shown("items")).toEqual({ ids: ["a", "b"], total: 2, loading: false }),
    );
    await act(() => db.collection("items").delete("a"));
    await waitFor(() => expect(shown("items").ids).toEqual(["b"]));
  });

  it("reloads once for the many deletes of one deleteBy", async () => {
    const c = db.collection("m", { indexes: ["w"] });
    await c.insert([1, 2, 3, 4, 5].map((n) => ({ _id: `d${n}`, w: "a" })));
    const g = gated(c);
    render(inProvider(<Items coll={g.proxy} />));
    await waitFor(() => expect(shown("items").total).toBe(5));
    const before = g.calls.search;
    await act(() => c.deleteBy({ w: "a" }, { many: true }));
    await waitFor(() => expect(shown("items").total).toBe(0));
    expect(g.calls.search - before).toBe(1);
  });

  it("keeps the rows on screen while a new body of the same collection loads", async () => {
    const c = db.collection("s");
    await c.insert([
      { _id: "a", w: 1 },
      { _id: "b", w: 2 },
    ]);
    await db.collection("other").insert({ _id: "z" });
    const g = gated(c);
    const other = gated(db.collection("other"));
    const view = render(inProvider(<Items coll={g.proxy} body={{ query: { w: 1 } }} />));
    await waitFor(() => expect(shown("items").ids).toEqual(["a"]));
    g.hold();
    view.rerender(inProvider(<Items coll={g.proxy} body={{ query: { w: 2 } }} />));
    expect(shown("items")).toEqual({ ids: ["a"], total: 1, loading: true });
    await act(async () => g.release());
    await waitFor(() => expect(shown("items")).toEqual({ ids: ["b"], total: 1, loading: false }));
    other.hold();
    view.rerender(inProvider(<Items coll={other.proxy} body={{ query: { w: 2 } }} />));
    expect(shown("items")).toEqual({ ids: [], total: 0, loading: true });
    await act(async () => other.release());
    await waitFor(() => expect(shown("items").loading).toBe(false));
  });

  it("follows one document and is not reloaded by the others", async () => {
    const c = db.collection("d");
    await c.insert([
      { _id: "a", x: 1 },
      { _id: "b", x: 1 },
    ]);
    const g = gated(c);
    render(inProvider(<One coll={g.proxy} id="a" />));
    await waitFor(() => expect(shown("doc").doc).toEqual({ _v: 1, _id: "a", x: 1 }));
    const reads = g.calls.get;
    await act(async () => {
      await c.update("b", { $set: { x: 2 } });
      await c.delete("b");
    });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(g.calls.get).toBe(reads);
    await act(() => c.update("a", { $set: { x: 3 } }));
    await waitFor(() => expect(shown("doc").doc).toEqual({ _v: 2, _id: "a", x: 3 }));
    await act(() => c.truncate());
    await waitFor(() => expect(shown("doc")).toEqual({ doc: null, loading: false }));
  });

  it("refuses a collection name without a provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => render(<Items coll="items" />)).toThrow(
      "ndb offline: a hook with a collection name needs an <NdbProvider db={db}> above it",
    );
  });
});
