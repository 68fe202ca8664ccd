// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import Database from "better-sqlite3";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Ndb, SqliteStore } from "../../db";
import { driverFor } from "../../db/better-sqlite-driver";
import { asideName, StoreGate, StoreProblemScreen } from "./StoreProblem";

let dir = "";
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "tovalune-store-problem-"));
});
afterEach(() => {
  cleanup();
  rmSync(dir, { recursive: true, force: true });
});

/** A real database over the file, as the app opens it (the SQLite store on a real driver). */
function ndbOver(file: string) {
  const store = new SqliteStore(async () => driverFor(new Database(file)));
  return new Ndb("tovalune", { store, broadcast: false });
}

const HEADING = "Tovalune can not read your progress on this computer";

describe("StoreGate", () => {
  it("shows the app once the store opens", async () => {
    const db = ndbOver(join(dir, "ndb-tovalune.db"));
    render(
      <StoreGate db={db} shell={null} restart={vi.fn()}>
        <p>the map</p>
      </StoreGate>,
    );
    expect(await screen.findByText("the map")).toBeTruthy();
    expect(screen.queryByText(HEADING)).toBeNull();
    await db.close();
  });

  it.each([
    { name: "not a database", bytes: "my notes\n".repeat(300), reason: /file is not a database/ },
    {
      name: "another program's database",
      make: (file: string) => {
        const other = new Database(file);
        other.exec("CREATE TABLE songs (t TEXT)");
        other.close();
      },
      reason: /belongs to another program/,
    },
  ])("says so for a file that is $name and leaves it alone", async ({ bytes, make, reason }) => {
    const file = join(dir, "ndb-tovalune.db");
    if (bytes) writeFileSync(file, bytes);
    make?.(file);
    const before = readFileSync(file);
    render(
      <StoreGate db={ndbOver(file)} shell={null} restart={vi.fn()}>
        <p>the map</p>
      </StoreGate>,
    );
    const heading = await screen.findByRole("heading", { name: HEADING });
    // The heading takes the focus once it is on the page, which a busy machine may draw late.
    await waitFor(() => expect(document.activeElement).toBe(heading));
    expect(screen.getByRole("alert").textContent).toMatch(reason);
    expect(screen.queryByText("the map")).toBeNull();
    // A web page can not move the file: only trying again is offered.
    expect(screen.queryByRole("button", { name: "Start with a new file" })).toBeNull();
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
    expect(readFileSync(file).equals(before)).toBe(true);
  });
});

describe("StoreProblemScreen", () => {
  const now = () => new Date("2026-12-22T11:09:05.123Z");

  it("names the aside file with letters, digits and dashes only", () => {
    expect(asideName("tovalune-u_1", now())).toBe("tovalune-u_1-unread-20261222T110905Z");
  });

  it("moves the file aside after closing the store, then starts again", async () => {
    const calls: string[] = [];
    const shell = {
      invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
        calls.push(`${command} ${JSON.stringify(args)}`);
        return true;
      }),
    };
    const restart = vi.fn();
    render(
      <StoreProblemScreen
        reason="file is not a database"
        dbName="tovalune"
        shell={shell}
        closeStore={async () => void calls.push("close")}
        restart={restart}
        now={now}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Start with a new file" }));
    await waitFor(() => expect(restart).toHaveBeenCalledTimes(1));
    expect(calls).toEqual([
      "close",
      'ndb_adopt {"from":"tovalune","to":"tovalune-unread-20261222T110905Z"}',
    ]);
  });

  it.each([
    { name: "nothing was moved", reply: async () => false, text: /no progress file to move/ },
    {
      name: "the move failed",
      reply: async () => {
        throw new Error("Permission denied");
      },
      text: /could not be moved aside: Permission denied/,
    },
  ])("says when $name and does not start again", async ({ reply, text }) => {
    const restart = vi.fn();
    render(
      <StoreProblemScreen
        reason="disk I/O error"
        dbName="tovalune"
        shell={{ invoke: vi.fn(reply) }}
        closeStore={async () => undefined}
        restart={restart}
        now={now}
      />,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Start with a new file" }));
    });
    const alerts = await screen.findAllByRole("alert");
    expect(alerts.map((a) => a.textContent).join(" ")).toMatch(text);
    expect(restart).not.toHaveBeenCalled();
    expect(
      (screen.getByRole("button", { name: "Start with a new file" }) as HTMLButtonElement).disabled,
    ).toBe(false);
  });
});
