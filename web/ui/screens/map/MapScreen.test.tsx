// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetMapMemory } from "../../map";
import { STAGES, WORLDS } from "../../../course";
import { PROFILE_ID } from "../../profileWrites";
import { testAppStore, type TestAppStore } from "../../test-app-store";
import { routeForLevel } from "../../route";
import { MapScreen } from "./MapScreen";

const [neverland, farm] = WORLDS as [(typeof WORLDS)[0], (typeof WORLDS)[0]];

describe("the map screen's lists (where the map can not be drawn, and for keyboards and screen readers)", () => {
  let t: TestAppStore;
  beforeEach(() => {
    t = testAppStore();
  });
  afterEach(async () => {
    cleanup();
    resetMapMemory();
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
    render(t.wrap(<MapScreen goTo={goTo} />));
    const list = within(
      await screen.findByRole("navigation", { name: `Levels of ${neverland.title}` }),
    );
    expect(list.getByRole("button", { name: `${first.title} 2 of 3 stars` })).toBeTruthy();
    expect(list.getByRole("button", { name: `${second.title} 3 of 3 stars` })).toBeTruthy();
    const today = list.getByRole("button", { name: `${third.title} Today` });
    expect(today.getAttribute("aria-current")).toBe("step");
    expect(document.querySelectorAll('[aria-current="step"]')).toHaveLength(1);

    const step = document.querySelector<HTMLElement>('[data-panel="next-step"]');
    act(() => within(step!).getByRole("button", { name: "Go" }).click());
    expect(goTo).toHaveBeenLastCalledWith(routeForLevel(third.id));
  });

  it("follows the current world, with quoted level titles in the next step", async () => {
    await t.store.profile.upsert({ _id: PROFILE_ID, world: "w1", visited: ["w0", "w1"] });
    const goTo = vi.fn();
    render(t.wrap(<MapScreen goTo={goTo} />));
    const list = within(await screen.findByRole("navigation", { name: `Levels of ${farm.title}` }));
    expect(list.getAllByRole("button")).toHaveLength(farm.levels.length);
    expect(screen.getByText(`Next: “${farm.levels[0]!.title}”`)).toBeTruthy();
    const step = document.querySelector<HTMLElement>('[data-panel="next-step"]');
    act(() => within(step!).getByRole("button", { name: "Go" }).click());
    expect(goTo).toHaveBeenLastCalledWith({ name: "lesson", levelId: farm.levels[0]!.id });
  });
});

describe("the stage completion card", () => {
  let t: TestAppStore;
  beforeEach(() => {
    t = testAppStore();
  });
  afterEach(async () => {
    cleanup();
    resetMapMemory();
    await t.close();
  });

  const clearAll = (ids: readonly string[]) =>
    t.store.progress.insert(
      ids.map((id) => ({
        _id: id,
        world: "w0",
        stars: 3,
        best: 3,
        at: "2026-12-01T10:00:00.000Z",
      })),
    );
  const closedStages = async () =>
    ((await t.store.profile.get(PROFILE_ID)) as { stages?: string[] } | null)?.stages ?? [];

  it("celebrates a complete stage with the next one, and closing it by its button keeps it closed", async () => {
    const [first, second] = STAGES as [(typeof STAGES)[0], (typeof STAGES)[0]];
    await clearAll(first.levels);
    const { unmount } = render(t.wrap(<MapScreen goTo={vi.fn()} />));
    const card = within(await screen.findByRole("region", { name: "Stage complete!" }));
    expect(card.getByText(first.title)).toBeTruthy();
    expect(card.getByText(first.level)).toBeTruthy();
    expect(card.getByText(first.can).getAttribute("lang")).toBe("pt-BR");
    expect(card.getByText(`Next: ${second.title} (${second.level})`)).toBeTruthy();
    // The next step waits while the stage card shows.
    expect(document.querySelector('[data-card="next-step"]')).toBeNull();
    act(() => card.getByRole("button", { name: "Keep going (Enter)" }).click());
    expect(screen.queryByRole("region", { name: "Stage complete!" })).toBeNull();
    await waitFor(async () => expect(await closedStages()).toEqual([first.id]));
    unmount();
    render(t.wrap(<MapScreen goTo={vi.fn()} />));
    await screen.findByRole("navigation", { name: `Levels of ${neverland.title}` });
    expect(screen.queryByRole("region", { name: "Stage complete!" })).toBeNull();
  });

  it.each(["Enter", "Escape"])(
    "closes with %s, and the last stage leads to the great bridge",
    async (key) => {
      await clearAll(STAGES.flatMap((s) => s.levels));
      await t.store.profile.upsert({
        _id: PROFILE_ID,
        stages: STAGES.slice(0, -1).map((s) => s.id),
      });
      const goTo = vi.fn();
      render(t.wrap(<MapScreen goTo={goTo} />));
      const card = within(await screen.findByRole("region", { name: "Stage complete!" }));
      expect(card.getByText(STAGES.at(-1)!.title)).toBeTruthy();
      expect(card.getByRole("button", { name: "To the great bridge (Enter)" })).toBeTruthy();
      fireEvent.keyDown(window, { code: key, key });
      expect(screen.queryByRole("region", { name: "Stage complete!" })).toBeNull();
      await waitFor(async () => expect(await closedStages()).toEqual(STAGES.map((s) => s.id)));
      expect(goTo).not.toHaveBeenCalled();
      // With no map drawn here, Enter's way to the bridge is told in words, seen from the start.
      expect(document.querySelector('[data-live="map"]')?.textContent).toBe(
        key === "Enter" ? "The great bridge is to the east." : "",
      );
    },
  );

  it("on a touch screen names the map for taps, shows the touch controls and leaves key names off", async () => {
    await clearAll(STAGES[0]!.levels);
    document.documentElement.dataset.input = "touch";
    try {
      render(t.wrap(<MapScreen goTo={vi.fn()} />));
      const card = within(await screen.findByRole("region", { name: "Stage complete!" }));
      expect(card.getByRole("button", { name: "Keep going" })).toBeTruthy();
      expect(
        screen.getByRole("img", { name: "The world map. Tap a place to walk there." }),
      ).toBeTruthy();
      expect(screen.getByRole("button", { name: "Walk: drag the stick" })).toBeTruthy();
      expect(screen.getByRole("button", { name: "Tap to jump, hold to run" })).toBeTruthy();
    } finally {
      delete document.documentElement.dataset.input;
    }
    cleanup();
    render(t.wrap(<MapScreen goTo={vi.fn()} />));
    await screen.findByRole("region", { name: "Stage complete!" });
    expect(
      screen.getByRole("img", { name: "The world map. Walk with the arrow keys." }),
    ).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Walk: drag the stick" })).toBeNull();
  });

  it("shows nothing while no stage is complete", async () => {
    await clearAll(STAGES[0]!.levels.slice(1));
    render(t.wrap(<MapScreen goTo={vi.fn()} />));
    await screen.findByRole("navigation", { name: `Levels of ${neverland.title}` });
    expect(screen.queryByRole("region", { name: "Stage complete!" })).toBeNull();
  });
});

describe("the map's places", () => {
  it("names characters from the talk data and finds the talk level a character hosts", async () => {
    const { characterName, hostedLevel } = await import("./places");
    const { CHARACTERS, WORLDS, findTopic, levelStates } = await import("../../../course");
    const someone = CHARACTERS[0]!;
    expect(characterName(someone.id)).toBe(someone.name);
    expect(characterName("npc-nobody")).toBe("Nobody");
    // A talk level of a world whose topic a character hosts: entering the character plays it
    // until it is clear.
    const world = WORLDS.find((w) =>
      w.levels.some((l) => l.kind !== "lesson" && findTopic(l.topicId)?.host),
    )!;
    const level = world.levels.find((l) => l.kind !== "lesson" && findTopic(l.topicId)?.host)!;
    const host = findTopic(level.topicId)!.host!;
    expect(hostedLevel(host, world.id, levelStates(new Set()))?.id).toBe(level.id);
    expect(hostedLevel(host, world.id, levelStates(new Set([level.id])))).toBeUndefined();
  });

  it.each([
    { to: { x: 5, y: 0 }, way: "east" },
    { to: { x: -5, y: 1 }, way: "west" },
    { to: { x: 0, y: 5 }, way: "south" },
    { to: { x: 1, y: -9 }, way: "north" },
    { to: { x: 4, y: -4 }, way: "north-east" },
    { to: { x: -3, y: 3 }, way: "south-west" },
    { to: { x: 0, y: 0 }, way: undefined },
  ])("says where $to lies seen from the origin: $way", async ({ to, way }) => {
    const { compassWay } = await import("./places");
    expect(compassWay({ x: 0, y: 0 }, to)).toBe(way);
  });

  it("gives a talk's card its host for the portrait, and a lesson's card its exercises", async () => {
    const { characterName, levelCard } = await import("./places");
    const { WORLDS, findTopic } = await import("../../../course");
    const levels = WORLDS.flatMap((w) => w.levels);
    const hosted = levels.find((l) => l.kind !== "lesson" && findTopic(l.topicId)?.host)!;
    expect(levelCard(hosted.id)?.host).toBe(characterName(findTopic(hosted.topicId)!.host!));
    const lesson = levels.find((l) => l.kind === "lesson")!;
    expect(levelCard(lesson.id)).toMatchObject({ kind: "Lesson", button: "Start the lesson" });
    expect(levelCard(lesson.id)?.host).toBeUndefined();
    expect(levelCard(lesson.id)?.count).toMatch(/^\d+ exercises$/);
  });
});
