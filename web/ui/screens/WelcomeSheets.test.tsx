// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VOICE_CONSENT_ID, VOICE_CONSENT_VERSION } from "../../speech";
import { PROFILE_ID } from "../profileWrites";
import { testAppStore, type TestAppStore } from "../test-app-store";
import { WELCOME_ID } from "../welcome";
import { MapSheets } from "./MapSheets";
import { WelcomeSheets } from "./WelcomeSheets";

const NOW = new Date("2026-12-20T10:00:00.000Z");

describe("first-run sheets", () => {
  let t: TestAppStore;
  beforeEach(() => {
    t = testAppStore();
  });
  afterEach(async () => {
    cleanup();
    await t.close();
  });

  const dialog = () => screen.findByRole("dialog");
  const mount = () => render(t.wrap(<MapSheets goTo={vi.fn()} showCrash={false} />));

  it("asks for the voice, then the country, then the figure, each locked, and records version 2", async () => {
    mount();
    const voice = await dialog();
    expect(voice.getAttribute("aria-labelledby")).toBeTruthy();
    expect(within(voice).getByText("Your voice and AI")).toBeTruthy();
    expect(within(voice).queryByRole("button", { name: "Close" })).toBeNull();
    // Escape does nothing on a locked sheet.
    fireEvent.keyDown(voice, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBe(voice);
    await act(async () => within(voice).getByRole("button", { name: "Not now" }).click());
    expect(await t.store.state.get(VOICE_CONSENT_ID)).toMatchObject({
      agreed: false,
      version: VOICE_CONSENT_VERSION,
    });

    const country = await screen.findByRole("dialog", { name: "Where do you live?" });
    expect(within(country).queryByRole("button", { name: "Close" })).toBeNull();
    fireEvent.keyDown(country, { key: "Escape" });
    expect(screen.getByRole("dialog", { name: "Where do you live?" })).toBeTruthy();
    await act(async () => within(country).getByRole("button", { name: "Portugal" }).click());

    const figure = await screen.findByRole("dialog", { name: "Who are you on the map?" });
    expect(within(figure).getByText("You can change this later in your house.")).toBeTruthy();
    await act(async () => within(figure).getByRole("button", { name: "Woman" }).click());
    await act(async () => within(figure).getByRole("button", { name: "Start" }).click());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    const welcome = await t.store.state.get(WELCOME_ID);
    expect(welcome).toMatchObject({ done: true, version: 2 });
    const profile = await t.store.profile.get(PROFILE_ID);
    expect(profile).toMatchObject({ country: "PT", country_by: "learner", gender: "woman" });
    // Three sheets of store writes and reloads: room for a loaded machine.
  }, 20_000);

  it("starts at the country when the voice was answered already", async () => {
    await t.store.state.upsert({
      _id: VOICE_CONSENT_ID,
      agreed: true,
      version: VOICE_CONSENT_VERSION,
      at: NOW.toISOString(),
    });
    mount();
    expect(await screen.findByRole("dialog", { name: "Where do you live?" })).toBeTruthy();
  });

  it.each([
    ["version 1", { done: true, version: 1 }, true],
    ["not done", { done: false, version: 2 }, true],
    ["done at version 2", { done: true, version: 2 }, false],
  ])("a welcome document %s", async (_, fields, shows) => {
    await t.store.state.upsert({ _id: WELCOME_ID, ...fields, at: NOW.toISOString() });
    await t.store.state.upsert({
      _id: VOICE_CONSENT_ID,
      agreed: false,
      version: VOICE_CONSENT_VERSION,
      at: NOW.toISOString(),
    });
    mount();
    if (shows) {
      expect(await screen.findByRole("dialog", { name: "Where do you live?" })).toBeTruthy();
    } else {
      // Give the live reads time to load; nothing may show.
      await new Promise((r) => setTimeout(r, 100));
      expect(screen.queryByRole("dialog")).toBeNull();
    }
  });
});

describe("first-run sheets in web page mode", () => {
  let t: TestAppStore;
  beforeEach(async () => {
    t = testAppStore();
    await t.store.state.upsert({
      _id: VOICE_CONSENT_ID,
      agreed: true,
      version: VOICE_CONSENT_VERSION,
      at: NOW.toISOString(),
    });
  });
  afterEach(async () => {
    cleanup();
    // Drops any install offer left by a test.
    window.dispatchEvent(new Event("appinstalled"));
    await t.close();
  });

  async function toTheFigure() {
    const country = await screen.findByRole("dialog", { name: "Where do you live?" });
    await act(async () => within(country).getByRole("button", { name: "Portugal" }).click());
    return screen.findByRole("dialog", { name: "Who are you on the map?" });
  }

  it("where the browser offers to install, Next leads to the install sheet before finishing", async () => {
    const prompt = vi.fn(() => Promise.resolve());
    const offer = Object.assign(new Event("beforeinstallprompt", { cancelable: true }), { prompt });
    render(t.wrap(<WelcomeSheets web />));
    act(() => {
      window.dispatchEvent(offer);
    });
    expect(offer.defaultPrevented).toBe(true);
    const figure = await toTheFigure();
    expect(within(figure).queryByRole("button", { name: "Start" })).toBeNull();
    act(() => within(figure).getByRole("button", { name: "Next" }).click());
    const install = await screen.findByRole("dialog", { name: "Install Tovalune" });
    expect(await t.store.state.get(WELCOME_ID)).toBeNull();
    await act(async () =>
      within(install).getByRole("button", { name: "Install Tovalune" }).click(),
    );
    expect(prompt).toHaveBeenCalledTimes(1);
    // The prompt is spent: the hint takes the button's place.
    expect(within(install).queryByRole("button", { name: "Install Tovalune" })).toBeNull();
    await act(async () => within(install).getByRole("button", { name: "Start" }).click());
    await waitFor(async () =>
      expect(await t.store.state.get(WELCOME_ID)).toMatchObject({ done: true, version: 2 }),
    );
  }, 20_000);

  it("with no install offer the figure sheet finishes with Start", async () => {
    render(t.wrap(<WelcomeSheets web />));
    const figure = await toTheFigure();
    expect(within(figure).getByRole("button", { name: "Start" })).toBeTruthy();
    expect(within(figure).queryByRole("button", { name: "Next" })).toBeNull();
  }, 20_000);
});
