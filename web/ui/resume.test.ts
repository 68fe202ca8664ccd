import { describe, expect, it } from "vitest";
import { WORLDS } from "../course";
import { RESUME_MAX_AGE_MS, resumeOffer } from "./resume";
import { routeForLevel } from "./route";

const NOW = new Date("2026-12-20T10:00:00.000Z");
const levels = WORLDS.flatMap((w) => w.levels);
const lesson = levels.find((l) => l.kind === "lesson")!;
const talk = levels.find((l) => l.kind === "talk")!;
const ago = (ms: number) => new Date(NOW.getTime() - ms).toISOString();
const doing = (fields: Record<string, unknown> = {}) => ({
  _id: "doing",
  kind: "lesson",
  route: { name: "lesson", levelId: lesson.id },
  ended: false,
  at: ago(60_000),
  device_id: "other",
  ...fields,
});

describe("resumeOffer", () => {
  it.each([
    ["no document", null],
    ["ended", doing({ ended: true })],
    ["written on this device", doing({ device_id: "this" })],
    ["without a device id", doing({ device_id: undefined })],
    ["24 hours old", doing({ at: ago(RESUME_MAX_AGE_MS) })],
    ["an unreadable time", doing({ at: "yesterday" })],
    ["another kind", doing({ kind: "review" })],
    ["a route that is not an object", doing({ route: "lesson" })],
  ])("offers nothing for %s", (_, doc) => {
    expect(resumeOffer(doc, "this", NOW)).toBeNull();
  });

  it("offers a lesson by its title, to continue where it stopped", () => {
    expect(resumeOffer(doing(), "this", NOW)).toEqual({
      kind: "lesson",
      text: `You were in the lesson "${lesson.title}" on your other device.`,
      note: "It opens at the exercise where you stopped.",
      button: "Continue",
      route: routeForLevel(lesson.id),
    });
  });

  it("offers a talk to start again; a talk with no known level keeps its stored route", () => {
    const known = resumeOffer(
      doing({ kind: "talk", route: { name: "talk", levelId: talk.id, topicId: talk.topicId } }),
      "this",
      NOW,
    );
    expect(known?.text).toBe(`You were in the talk "${talk.title}" on your other device.`);
    expect(known?.button).toBe("Start again");
    expect(known?.note).toBe("A talk starts again from its first line.");
    expect(known?.route).toEqual(routeForLevel(talk.id));

    const free = { name: "talk", topicId: "weather" };
    const unknown = resumeOffer(doing({ kind: "talk", route: free }), null, NOW);
    expect(unknown?.text).toBe("You were in a talk on your other device.");
    expect(unknown?.route).toEqual(free);
  });

  it("a lesson whose level is gone is offered without a way to resume", () => {
    const offer = resumeOffer(doing({ route: { name: "lesson", levelId: "gone" } }), "this", NOW);
    expect(offer?.text).toBe("You were in a lesson on your other device.");
    expect(offer?.route).toBeNull();
  });
});
