// @vitest-environment happy-dom
import { act, cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WORLDS } from "../../course";
import { PROFILE_ID } from "../profileWrites";
import { testAppStore, type TestAppStore } from "../test-app-store";
import { routeForLevel } from "../route";
import { Placeholder } from "./Placeholder";

const [neverland, farm] = WORLDS as [(typeof WORLDS)[0], (typeof WORLDS)[0]];

describe("the map stand-in", () => {
  let t: TestAppStore;
  beforeEach(() => {
    t = testAppStore();
  });
  afterEach(async () => {
    cleanup();
    await t.close();
  });

  const progress = (id: string, stars: number) => ({
    _id: id,
    world: "w0",
    stars,
    best: 3,
    at: "2026-12-01T10:00:00.000Z",
  });

  it("plays today's level, and shows each level's stars or state", async () => {
    const [first, second, third] = neverland.levels as [
      (typeof neverland.levels)[0],
      (typeof neverland.levels)[0],
      (typeof neverland.levels)[0],
    ];
    await t.store.progress.insert([progress(first.id, 2), progress(second.id, 3)]);
    const goTo = vi.fn();
    render(t.wrap(<Placeholder route={{ name: "map" }} goTo={goTo} />));
    const list = within(
      await screen.findByRole("navigation", { name: `Levels of ${neverland.title}` }),
    );
    expect(list.getByRole("button", { name: `${first.title} 2 of 3 stars` })).toBeTruthy();
    expect(list.getByRole("button", { name: `${second.title} 3 of 3 stars` })).toBeTruthy();
    const today = list.getByRole("button", { name: `${third.title} Today` });
    expect(today.getAttribute("aria-current")).toBe("step");
    expect(document.querySelectorAll('[aria-current="step"]')).toHaveLength(1);

    act(() => screen.getByRole("button", { name: "Play" }).click());
    expect(goTo).toHaveBeenLastCalledWith(routeForLevel(third.id));
  });

  it("follows the current world, with quoted level titles in the next step", async () => {
    await t.store.profile.upsert({ _id: PROFILE_ID, world: "w1", visited: ["w0", "w1"] });
    const goTo = vi.fn();
    render(t.wrap(<Placeholder route={{ name: "map" }} goTo={goTo} />));
    const list = within(await screen.findByRole("navigation", { name: `Levels of ${farm.title}` }));
    expect(list.getAllByRole("button")).toHaveLength(farm.levels.length);
    expect(screen.getByText(`Next: “${farm.levels[0]!.title}”`)).toBeTruthy();
    act(() => screen.getByRole("button", { name: "Play" }).click());
    expect(goTo).toHaveBeenLastCalledWith({ name: "lesson", levelId: farm.levels[0]!.id });
  });
});
