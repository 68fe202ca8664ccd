// @vitest-environment happy-dom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SpeechInput } from "../api";
import { WORLDS, awardXp, stagesOf } from "../course";
import { createSpeechService, installSpeech, speak } from "../speech";
import type { TovaluneShell } from "../shell";
import {
  PROFILE_ID,
  acknowledgeStage,
  setCountry,
  setCurrentWorld,
  setGender,
  setNight,
} from "./profileWrites";
import { ProgressHud } from "./ProgressHud";
import { testAppStore, type TestAppStore } from "./test-app-store";
import { fakeShell } from "./test-shell";
import { TrayStatePublisher } from "./TrayStatePublisher";

const DAY = 86_400_000;
const neverland = WORLDS[0]!;
const [firstStage, secondStage] = stagesOf("w0");

let t: TestAppStore;
beforeEach(() => {
  t = testAppStore();
});
afterEach(async () => {
  cleanup();
  delete (window as { tovaluneShell?: TovaluneShell }).tovaluneShell;
  await t.close();
});

const clearAll = (ids: readonly string[], world = "w0") =>
  t.store.progress.upsertAll(ids.map((_id) => ({ _id, world, stars: 2, best: 2 })));

describe("ProgressHud", () => {
  it("follows XP, progress and profile writes as they happen", async () => {
    render(t.wrap(<ProgressHud />));
    expect(await screen.findByText("0 XP")).toBeTruthy();
    expect(screen.getByText("0-day streak")).toBeTruthy();
    expect(screen.getByText(`World 1: ${neverland.title}`)).toBeTruthy();
    expect(screen.getByText(`${firstStage!.title} (${firstStage!.level})`)).toBeTruthy();

    await act(() => awardXp(t.store, 10, "exercise", new Date(Date.now() - DAY)));
    expect(await screen.findByText("10 XP")).toBeTruthy();
    expect(screen.getByText("1-day streak")).toBeTruthy();
    await act(() => awardXp(t.store, 20, "level"));
    expect(await screen.findByText("30 XP")).toBeTruthy();
    expect(screen.getByText("2-day streak")).toBeTruthy();

    await act(() => clearAll(firstStage!.levels));
    expect(await screen.findByText(`${secondStage!.title} (${secondStage!.level})`)).toBeTruthy();

    await act(() => setCurrentWorld(t.store, "w1"));
    expect(await screen.findByText(`World 2: ${WORLDS[1]!.title}`)).toBeTruthy();
    expect(document.querySelector(".hud__stage")).toBeNull();
  });

  it("sets the menu-bar title when the streak changes, shrugging off a shell without a tray", async () => {
    const warn = vi.spyOn(console, "warn");
    const { shell } = fakeShell(async () => {
      throw new Error("tray_set_title: not available in this build");
    });
    (window as { tovaluneShell?: TovaluneShell }).tovaluneShell = shell;
    render(t.wrap(<ProgressHud />));
    await waitFor(() => expect(shell.invoke).toHaveBeenCalledWith("tray_set_title", { title: "" }));
    await act(() => awardXp(t.store, 10, "exercise"));
    await act(() => awardXp(t.store, 10, "exercise"));
    await screen.findByText("20 XP");
    expect(vi.mocked(shell.invoke).mock.calls).toEqual([
      ["tray_set_title", { title: "" }],
      ["tray_set_title", { title: "1" }],
    ]);
    expect(warn).not.toHaveBeenCalled();
  });

  it("tells speech output the current world as it changes", async () => {
    const synthesise = vi.fn(async (_input: SpeechInput) => new Uint8Array([1]));
    installSpeech(createSpeechService({ synthesise, tiers: [] }));
    render(t.wrap(<ProgressHud />));
    await screen.findByText(`World 1: ${neverland.title}`);
    await speak({ text: "Hello" });
    await act(() => setCurrentWorld(t.store, "w3"));
    await screen.findByText(`World 4: ${WORLDS[3]!.title}`);
    await speak({ text: "Hi" });
    expect(synthesise.mock.calls.map(([input]) => input.land)).toEqual(["w0", "w3"]);
  });
});

describe("TrayStatePublisher", () => {
  const emitted = (shell: TovaluneShell) =>
    vi.mocked(shell.emit).mock.calls.map(([event, payload]) => {
      expect(event).toBe("tray-state");
      return JSON.stringify(payload);
    });

  it("emits the state in key order, only when it changes, and again on every tray-ask", async () => {
    const { shell, fire } = fakeShell();
    render(t.wrap(<TrayStatePublisher shell={shell} />));
    const fresh =
      '{"streak":0,"playedToday":false,"xp":0,"xpToday":0,"due":0,' +
      `"world":"${neverland.title}","level":"${neverland.levels[0]!.title}"}`;
    await waitFor(() => expect(emitted(shell)).toEqual([fresh]));

    // Writes that leave the state as it was emit nothing.
    await act(() => t.store.state.upsert({ _id: "doing", ended: true }));
    await act(() => t.store.progress.upsert({ _id: "w1-x", world: "w1", stars: 0 }));
    await act(() => awardXp(t.store, 10, "exercise"));
    await waitFor(() => expect(emitted(shell)).toHaveLength(2));
    expect(JSON.parse(emitted(shell)[1]!)).toMatchObject({ streak: 1, playedToday: true, xp: 10 });
    expect(Object.keys(JSON.parse(emitted(shell)[1]!))).toEqual([
      "streak",
      "playedToday",
      "xp",
      "xpToday",
      "due",
      "world",
      "level",
    ]);

    fire("tray-ask");
    expect(emitted(shell)).toHaveLength(3);
    expect(emitted(shell)[2]).toBe(emitted(shell)[1]);
  });

  it("counts cards due at the instant of the last tray-ask", async () => {
    const { shell, fire } = fakeShell();
    const dueSoon = new Date(Date.now() + 60_000).toISOString();
    await t.store.cards.insert({ front: "a", back: "b", source: "lesson", due: dueSoon, state: 0 });
    render(t.wrap(<TrayStatePublisher shell={shell} />));
    await waitFor(() => expect(emitted(shell)).toHaveLength(1));
    expect(JSON.parse(emitted(shell)[0]!).due).toBe(0);

    vi.useFakeTimers({ toFake: ["Date"], now: Date.now() + 120_000 });
    try {
      fire("tray-ask");
      await waitFor(() => expect(emitted(shell)).toHaveLength(3));
    } finally {
      vi.useRealTimers();
    }
    expect(JSON.parse(emitted(shell)[1]!).due).toBe(0);
    expect(JSON.parse(emitted(shell)[2]!).due).toBe(1);
  });

  it("is not mounted outside the shell", () => {
    const { container } = render(t.wrap(<TrayStatePublisher shell={null} />));
    expect(container.innerHTML).toBe("");
  });
});

describe("profile writes", () => {
  const profile = () => t.store.profile.get(PROFILE_ID);

  it("keep each other's fields and never repeat a list entry", async () => {
    await setCurrentWorld(t.store, "w2");
    expect(await profile()).toMatchObject({ world: "w2", visited: ["w0", "w1", "w2"] });
    await setGender(t.store, "woman");
    await setNight(t.store, false);
    await setCountry(t.store, "PT", "learner");
    await setCurrentWorld(t.store, "w3");
    await setCurrentWorld(t.store, "w2");
    await acknowledgeStage(t.store, "s1");
    await acknowledgeStage(t.store, "s1");
    expect(await profile()).toMatchObject({
      world: "w2",
      visited: ["w0", "w1", "w2", "w3"],
      stages: ["s1"],
      gender: "woman",
      night: false,
      country: "PT",
      country_by: "learner",
    });
  });

  it("two world changes at once both land in the visited list", async () => {
    await setGender(t.store, "man");
    await Promise.all([setCurrentWorld(t.store, "w2"), setCurrentWorld(t.store, "w3")]);
    const doc = await profile();
    expect(doc?.visited).toEqual(expect.arrayContaining(["w2", "w3"]));
  });

  it.each([
    ["an unknown world", () => setCurrentWorld(t.store, "w9"), /no world "w9"/],
    ["a country that is no code", () => setCountry(t.store, "Brazil", "learner"), /country code/],
  ])("refuse %s and write nothing", async (_, write, message) => {
    await expect(write()).rejects.toThrow(message);
    expect(await profile()).toBeNull();
  });
});
