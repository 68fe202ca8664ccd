// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CoachInput } from "../../api";
import { findTopic } from "../../course";
import type { TalkCoach } from "../../talk";
import { testAppStore } from "../test-app-store";
import { TalkScreen, type TalkScreenProps } from "./TalkScreen";

const ON = () => Promise.resolve({ speaker: true, listener: true, coach: true });
const OFF = () => Promise.resolve({ speaker: true, listener: false, coach: true });

function recordingCoach() {
  const calls: { kind: string; input: CoachInput }[] = [];
  const coach: TalkCoach = {
    reply: (input) => {
      calls.push({ kind: "reply", input });
      return Promise.resolve({
        reply: `You said ${input.turns.length - 1} things.`,
        corrections: [
          { said: "i have 20 years", better: "I am 20 years old", why: "Age uses be." },
        ],
      });
    },
    help: (input) => {
      calls.push({ kind: "help", input });
      return Promise.resolve({ meaning: "How many nights?", ideas: ["Two nights, please."] });
    },
    report: (input) => {
      calls.push({ kind: "report", input });
      return Promise.resolve({
        headline: "Well done",
        strengths: [],
        patterns: [],
        rewrites: input.turns
          .filter((t) => t.role === "you")
          .map((t) => ({ said: t.text, natural: t.text, ok: true })),
        phrases: [],
      });
    },
  };
  return { coach, calls };
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function mount(props: Partial<TalkScreenProps>) {
  const onExit = vi.fn();
  const onTicket = vi.fn();
  const played: string[] = [];
  render(
    <StrictMode>
      <TalkScreen
        features={ON}
        speech={{ play: (t) => (played.push(t), Promise.resolve()), stop: () => {} }}
        store={null}
        onExit={onExit}
        onTicket={onTicket}
        {...props}
      />
    </StrictMode>,
  );
  await act(async () => {});
  return { onExit, onTicket, played };
}

describe("the talk screen", () => {
  it("refuses to start without the voice, and a desk still lets the learner travel", async () => {
    const { onTicket } = await mount({
      features: OFF,
      travel: { kind: "airport", from: "w3", options: ["w2", "w4"] },
    });
    expect(screen.getByRole("heading", { name: "The voice is not ready" })).toBeTruthy();
    await act(async () =>
      screen.getByRole("button", { name: "Travel to United States with no talk" }).click(),
    );
    expect(onTicket).toHaveBeenCalledWith("w4");
  });

  it("shows the topic picker without a topic and plays the one picked", async () => {
    await mount({ coach: recordingCoach().coach });
    expect(screen.getByRole("heading", { name: "Pick a conversation" })).toBeTruthy();
    expect(document.querySelectorAll("[data-topic]")).toHaveLength(81);
    expect(screen.getByText("About 10 min, +30 XP")).toBeTruthy();
    await act(async () => (document.querySelector('[data-topic="cafe"]') as HTMLElement).click());
    expect(screen.getByRole("heading", { name: "At the café" })).toBeTruthy();
    expect(screen.getByText("Ava speaks first. Then you answer with the microphone.")).toBeTruthy();
  });

  it("plays a level talk on a real store: opening, answers, fixes, finish and report", async () => {
    const { coach, calls } = recordingCoach();
    const app = testAppStore();
    try {
      const { played } = await mount({ coach, levelId: "w0-inn", store: app.store });
      expect(screen.getByRole("heading", { name: "At the Sleepy Dragon inn" })).toBeTruthy();
      await act(async () => fireEvent.keyDown(document.body, { key: "Enter" }));
      expect(played).toEqual([findTopic("never-inn")!.opening]);
      expect(document.documentElement.dataset.focus).toBe("talk");
      expect(screen.getByText("How many nights?")).toBeTruthy();
      const field = screen.getByLabelText("Your answer") as HTMLInputElement;
      for (const text of ["i have 20 years", "Two nights."]) {
        fireEvent.change(field, { target: { value: text } });
        await act(async () => screen.getByRole("button", { name: "Send" }).click());
      }
      expect(screen.getByText("You said 3 things.")).toBeTruthy();
      expect(screen.getByRole("button", { name: "2 fixes" })).toBeTruthy();
      expect(screen.getByText("2 / 3")).toBeTruthy();
      await act(async () => screen.getByRole("button", { name: "Finish talk" }).click());
      expect(
        screen.getByText(
          /You answered 2 of 3\. If you finish now, Sleepy Dragon inn stays open on the map\./,
        ),
      ).toBeTruthy();
      await act(async () => screen.getByRole("button", { name: "Keep talking" }).click());
      fireEvent.change(field, { target: { value: "What time is breakfast?" } });
      await act(async () => screen.getByRole("button", { name: "Send" }).click());
      await act(async () => screen.getByRole("button", { name: "Finish talk" }).click());
      expect(screen.getByRole("heading", { name: "Well done" })).toBeTruthy();
      expect(screen.getByText("Sleepy Dragon inn clear!")).toBeTruthy();
      expect(document.documentElement.dataset.focus).toBeUndefined();
      expect(calls.filter((c) => c.kind === "reply").map((c) => c.input.level)).toEqual([
        "A2",
        "A2",
        "A2",
      ]);
      expect(calls[0]!.input.learner).toMatchObject({ age: "adult", gender: "man" });
      expect(typeof calls[0]!.input.learner?.country).toBe("string");
      expect((await app.store.progress.get("w0-inn"))?.stars).toBe(3);
      expect((await app.store.talks.search()).rows).toHaveLength(1);
    } finally {
      await app.close();
    }
  });

  it("closes a talk with no answer without a report", async () => {
    const { onExit } = await mount({ coach: recordingCoach().coach, topicId: "npc-jackson" });
    expect(screen.getByText("Football coach. Talks about sports and hard work.")).toBeTruthy();
    await act(async () => screen.getByRole("button", { name: "Start the conversation" }).click());
    await act(async () => screen.getByRole("button", { name: "Finish talk" }).click());
    expect(screen.getByRole("heading", { name: "Talk closed" })).toBeTruthy();
    await act(async () => screen.getByRole("button", { name: "Back to the map" }).click());
    expect(onExit).toHaveBeenCalled();
  });
});
