// @vitest-environment happy-dom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CardState, newCard, type CardDoc } from "../../course";
import { testAppStore, type TestAppStore } from "../test-app-store";
import { Review } from "./Review";

const OPENED = new Date("2025-03-09T12:00:00.000Z");
const MINUTE = 60_000;

describe("Review", () => {
  let t: TestAppStore;
  let clock: Date;
  beforeEach(() => {
    t = testAppStore();
    clock = OPENED;
  });
  afterEach(async () => {
    cleanup();
    await t.close();
  });

  const at = (minutesFromOpening: number) =>
    new Date(OPENED.getTime() + minutesFromOpening * MINUTE);
  const card = (front: string, back: string, dueIn: number) =>
    newCard(front, back, "lesson", at(dueIn)) as unknown as Record<string, unknown>;
  const mount = () => render(t.wrap(<Review clock={() => clock} />));

  it("says there is nothing to review when no card is due at opening", async () => {
    await t.store.cards.insert(card("Later ___", "card", 5));
    mount();
    expect(await screen.findByText("No cards to review now")).toBeTruthy();
    expect(
      screen.getByText(
        "Your errors in lessons become cards here. Play a level on the map to make new cards.",
      ),
    ).toBeTruthy();
  });

  it("grading a new card Good writes its fields and 1 XP, then shows the next card", async () => {
    const [first] = await t.store.cards.insert([
      card("I ___ a student.", "am", -20),
      card("She ___ happy.", "is", -10),
      card("Not yet ___", "due", 30),
    ]);
    mount();
    expect(await screen.findByText("2 cards due")).toBeTruthy();
    expect(screen.getByText("Say the missing word aloud, then show the answer")).toBeTruthy();
    expect(screen.getByText("I ___ a student.")).toBeTruthy();
    expect(screen.queryByText("am")).toBeNull();

    const show = screen.getByRole("button", { name: "Show answer" });
    act(() => show.focus());
    act(() => show.click());
    expect(screen.getByText("am")).toBeTruthy();
    // The pressed button is gone: the focus is on the first grade, not on the page.
    expect(document.activeElement?.textContent).toMatch(/^Again/);
    const labels = screen.getAllByRole("button").map((b) => b.textContent);
    expect(labels.slice(0, 3)).toEqual(["Again1 min", "Hard6 min", "Good10 min"]);
    expect(labels[3]).toMatch(/^Easy\d+ d$/);

    clock = at(1);
    act(() => screen.getByRole("button", { name: /^Good/ }).click());
    expect(await screen.findByText("She ___ happy.")).toBeTruthy();
    expect(screen.getByText("1 card due")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Show answer" }));

    const graded = (await t.store.cards.get(first!._id)) as unknown as CardDoc;
    expect(graded).toMatchObject({
      state: CardState.Learning,
      reps: 1,
      lapses: 0,
      due: at(11).toISOString(),
      last_review: at(1).toISOString(),
    });
    expect(graded.stability).toBeGreaterThan(0);
    expect(graded.difficulty).toBeGreaterThan(0);
    const xp = await t.store.xp.all();
    expect(xp).toHaveLength(1);
    expect(xp[0]).toMatchObject({ amount: 1, reason: "review" });
  });

  it("two quick presses grade the card once", async () => {
    const [only] = await t.store.cards.insert([card("We ___ friends.", "are", -5)]);
    mount();
    expect(await screen.findByText("1 card due")).toBeTruthy();
    act(() => screen.getByRole("button", { name: "Show answer" }).click());
    const good = screen.getByRole("button", { name: /^Good/ });
    act(() => {
      good.click();
      good.click();
    });
    expect(await screen.findByText("No cards to review now")).toBeTruthy();
    expect(await t.store.xp.all()).toHaveLength(1);
    expect(((await t.store.cards.get(only!._id)) as unknown as CardDoc).reps).toBe(1);
  });

  it("keeps its opening instant: a card made later and due after it stays hidden", async () => {
    await t.store.cards.insert(card("Old ___", "one", -5));
    mount();
    expect(await screen.findByText("1 card due")).toBeTruthy();
    clock = at(5);
    await act(async () => {
      await t.store.cards.insert([card("Before ___", "yes", -1), card("After ___", "no", 1)]);
    });
    expect(await screen.findByText("2 cards due")).toBeTruthy();
  });

  it("a failed card write keeps the answer shown, the card unchanged and grants no XP", async () => {
    const [only] = await t.store.cards.insert([card("We ___ here.", "are", -1)]);
    mount();
    await screen.findByText("We ___ here.");
    vi.spyOn(t.store.cards, "update").mockRejectedValueOnce(new Error("disk full"));
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    act(() => screen.getByRole("button", { name: "Show answer" }).click());
    act(() => screen.getByRole("button", { name: /^Again/ }).click());
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(screen.getByText("are")).toBeTruthy();
    expect(screen.getByRole("button", { name: /^Again/ }).hasAttribute("disabled")).toBe(false);
    expect(await t.store.cards.get(only!._id)).toMatchObject({ state: 0, reps: 0 });
    expect(await t.store.xp.count()).toBe(0);
  });
});
