// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { STAGES } from "../../../course";
import { greatBridgeEnd, resetMapMemory, sharedAtlas } from "../../map";
import { PROFILE_ID } from "../../profileWrites";
import { testAppStore, type TestAppStore } from "../../test-app-store";
import { MapScreen } from "./MapScreen";

// The map view itself is tested on its own; here a stand-in records what the screen asks of it,
// so that the screen has a view without drawing the whole atlas.
const walkTo = vi.hoisted(() => vi.fn<(tile: { x: number; y: number }) => boolean>());
const standing = vi.hoisted(() => ({ x: 0, y: 0, dir: "down" }));
vi.mock("../../map", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../map")>();
  class StandInView {
    readonly shownZoom = 1;
    readonly cameraView = { x: 0, y: 0, zoom: 1 };
    walkTo = walkTo;
    get playerPosition() {
      return standing;
    }
    setWeather() {}
    setTouchScreen() {}
    setVoyage() {}
    setPlaces() {}
    setWorld() {}
    setLook() {}
    resize() {}
    frame() {}
    save() {}
    takeOver() {}
    keyDown() {
      return false;
    }
    keyUp() {}
    releaseKeys() {}
  }
  return { ...real, MapView: StandInView, prepareLayers: () => Promise.resolve(undefined) };
});

describe("the stage card's way on", () => {
  let t: TestAppStore;
  let getContext: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    t = testAppStore();
    walkTo.mockReset();
    getContext = vi
      .spyOn(HTMLCanvasElement.prototype, "getContext")
      .mockReturnValue({} as unknown as RenderingContext);
  });
  afterEach(async () => {
    cleanup();
    getContext.mockRestore();
    resetMapMemory();
    await t.close();
  });

  /** Every level clear and every stage but one closed: the card of the given stage shows. */
  async function showCard(open: (typeof STAGES)[number]) {
    await t.store.progress.insert(
      STAGES.flatMap((s) => s.levels).map((id) => ({
        _id: id,
        world: "w0",
        stars: 3,
        best: 3,
        at: "2026-12-01T10:00:00.000Z",
      })),
    );
    await t.store.profile.upsert({
      _id: PROFILE_ID,
      stages: STAGES.filter((s) => s.id !== open.id).map((s) => s.id),
    });
    render(t.wrap(<MapScreen goTo={vi.fn()} />));
    const card = within(await screen.findByRole("region", { name: "Stage complete!" }));
    // The view exists once the screen has read the saved place.
    await waitFor(() => expect(getContext).toHaveBeenCalled());
    await act(() => Promise.resolve());
    return card;
  }
  const status = () => document.querySelector('[data-live="map"]')?.textContent;

  it.each([
    { how: "its button", byKey: false },
    { how: "Enter", byKey: true },
  ])("by $how, walks the player to the great bridge's end", async ({ byKey }) => {
    walkTo.mockReturnValue(true);
    const card = await showCard(STAGES.at(-1)!);
    if (byKey) fireEvent.keyDown(window, { code: "Enter", key: "Enter" });
    else act(() => card.getByRole("button", { name: "To the great bridge (Enter)" }).click());
    expect(walkTo).toHaveBeenCalledTimes(1);
    expect(walkTo).toHaveBeenCalledWith(greatBridgeEnd(sharedAtlas()));
    expect(screen.queryByRole("region", { name: "Stage complete!" })).toBeNull();
    expect(status()).toBe("On the way to the great bridge.");
  });

  it.each([
    { from: "the west", dx: -40, dy: 0, says: "The great bridge is to the east." },
    { from: "the east", dx: 30, dy: 0, says: "The great bridge is to the west." },
    { from: "far north", dx: 2, dy: -60, says: "The great bridge is to the south." },
  ])(
    "says where the bridge is when the player, in $from, can not walk there",
    async ({ dx, dy, says }) => {
      walkTo.mockReturnValue(false);
      const end = greatBridgeEnd(sharedAtlas());
      Object.assign(standing, { x: (end.x + dx) * 16 + 8, y: (end.y + dy) * 16 + 10 });
      const card = await showCard(STAGES.at(-1)!);
      act(() => card.getByRole("button", { name: "To the great bridge (Enter)" }).click());
      expect(walkTo).toHaveBeenCalledTimes(1);
      expect(status()).toBe(says);
    },
  );

  it.each([
    { what: "Escape on the last stage's card", stage: STAGES.at(-1)!, key: "Escape" },
    { what: "Enter on an earlier stage's card", stage: STAGES[0]!, key: "Enter" },
  ])("$what closes it and leaves the player standing", async ({ stage, key }) => {
    await showCard(stage);
    fireEvent.keyDown(window, { code: key, key });
    expect(screen.queryByRole("region", { name: "Stage complete!" })).toBeNull();
    expect(walkTo).not.toHaveBeenCalled();
    expect(status()).toBe("");
  });
});
