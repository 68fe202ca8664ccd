// @vitest-environment happy-dom
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WORLDS, WORLD_HINTS, stagesOf } from "../../course";
import { PROFILE_ID, setCountry } from "../profileWrites";
import { deviceCountryGuess } from "../progress";
import { testAppStore, type TestAppStore } from "../test-app-store";
import { MapProgress } from "./MapProgress";

const [neverland, farm] = WORLDS as [(typeof WORLDS)[0], (typeof WORLDS)[0]];
const firstStage = stagesOf("w0")[0]!;

describe("MapProgress", () => {
  let t: TestAppStore;
  beforeEach(() => {
    t = testAppStore();
  });
  afterEach(async () => {
    cleanup();
    await t.close();
  });

  const panel = (name: string) => within(document.querySelector(`[data-panel="${name}"]`)!);
  const row = (id: string) => within(document.querySelector(`[data-world="${id}"]`)!);

  it("starts fresh in Neverland: first level next, Farm Island open, the rest closed with hints", async () => {
    const goTo = vi.fn();
    render(t.wrap(<MapProgress goTo={goTo} />));
    expect(await screen.findByText(`Next: “${neverland.levels[0]!.title}”`)).toBeTruthy();
    expect(
      panel("next-step").getByText(`${firstStage.title}: 0 of ${firstStage.levels.length}`),
    ).toBeTruthy();
    expect(row("w0").getByText("You are here")).toBeTruthy();
    expect(row("w0").getByText(`1. ${neverland.title}`)).toBeTruthy();
    expect(row("w1").getByRole("button", { name: "Go" })).toBeTruthy();
    for (const world of WORLDS.slice(2)) {
      expect(row(world.id).getByText("Closed")).toBeTruthy();
      expect(row(world.id).getByText(WORLD_HINTS[world.id]!)).toBeTruthy();
    }
    act(() => panel("next-step").getByRole("button", { name: "Go" }).click());
    expect(goTo).toHaveBeenCalledWith({ name: "lesson", levelId: neverland.levels[0]!.id });
  });

  it("Go in the list makes that world current; a complete world shows the way on", async () => {
    render(t.wrap(<MapProgress goTo={vi.fn()} />));
    await screen.findByText("Worlds");
    await act(async () => row("w1").getByRole("button", { name: "Go" }).click());
    expect(await row("w1").findByText("You are here")).toBeTruthy();
    expect((await t.store.profile.get(PROFILE_ID))?.world).toBe("w1");
    expect(panel("next-step").getByText(`0 of ${farm.levels.length} places clear`)).toBeTruthy();

    await act(() =>
      t.store.progress.upsertAll(farm.levels.map((l) => ({ _id: l.id, world: "w1", stars: 1 }))),
    );
    expect(await screen.findByText(`${farm.title} is complete`)).toBeTruthy();
    expect(screen.getByText("Go to the port.")).toBeTruthy();
    expect(
      row("w1").getByText(`${farm.levels.length} of ${farm.levels.length} places clear`),
    ).toBeTruthy();
  });

  it.each([
    ["no profile", undefined, { country: deviceCountryGuess(), country_by: "device" }],
    ["an old device guess", "ZZ", { country: deviceCountryGuess(), country_by: "device" }],
    ["a country the learner picked", "PT", { country: "PT", country_by: "learner" }],
  ])("keeps the device's country in the profile over %s", async (_, stored, expected) => {
    if (stored === "ZZ")
      await t.store.profile.upsert({ _id: PROFILE_ID, country: "ZZ", country_by: "device" });
    if (stored === "PT") await setCountry(t.store, "PT", "learner");
    render(t.wrap(<MapProgress goTo={vi.fn()} />));
    await screen.findByText("Worlds");
    // A write the map started is queued before this read.
    await t.store.profile.get(PROFILE_ID);
    await waitFor(async () =>
      expect(await t.store.profile.get(PROFILE_ID)).toMatchObject(expected),
    );
  });
});
