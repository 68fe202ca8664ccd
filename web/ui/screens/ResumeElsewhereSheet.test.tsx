// @vitest-environment happy-dom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WORLDS } from "../../course";
import { DOING_ID } from "../doing";
import { routeForLevel } from "../route";
import { testAppStore, type TestAppStore } from "../test-app-store";
import { ResumeElsewhereSheet } from "./ResumeElsewhereSheet";

const lesson = WORLDS[0]!.levels.find((l) => l.kind === "lesson")!;

describe("ResumeElsewhereSheet", () => {
  let t: TestAppStore;
  beforeEach(async () => {
    t = testAppStore();
    await t.store.state.upsert({
      _id: DOING_ID,
      kind: "lesson",
      route: { name: "lesson", levelId: lesson.id },
      ended: false,
      at: new Date(Date.now() - 60_000).toISOString(),
      device_id: "laptop",
    });
  });
  afterEach(async () => {
    cleanup();
    await t.close();
  });

  it("Continue goes to the lesson begun on the other device", async () => {
    const goTo = vi.fn();
    render(t.wrap(<ResumeElsewhereSheet goTo={goTo} deviceId={() => "phone"} />));
    expect(await screen.findByRole("dialog", { name: "Welcome back" })).toBeTruthy();
    act(() => screen.getByRole("button", { name: "Continue" }).click());
    expect(goTo).toHaveBeenCalledWith(routeForLevel(lesson.id));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("Not now marks it ended and keeps what it was", async () => {
    const goTo = vi.fn();
    render(t.wrap(<ResumeElsewhereSheet goTo={goTo} deviceId={() => "phone"} />));
    await act(async () => (await screen.findByRole("button", { name: "Not now" })).click());
    await waitFor(async () =>
      expect(await t.store.state.get(DOING_ID)).toMatchObject({ ended: true, kind: "lesson" }),
    );
    expect(goTo).not.toHaveBeenCalled();
  });

  it("does not show on the device that wrote it", async () => {
    render(t.wrap(<ResumeElsewhereSheet goTo={vi.fn()} deviceId={() => "laptop"} />));
    await new Promise((r) => setTimeout(r, 100));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
