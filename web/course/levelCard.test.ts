import { describe, expect, it } from "vitest";
import { LEVEL_BANDS } from "./bands";
import { levelCardFigures, streakText } from "./levelCard";
import { WORLDS } from "./worlds";

const none = { bands: LEVEL_BANDS, stars: new Map<string, number>(), studySeconds: 0, streak: 0 };

describe("levelCardFigures", () => {
  it("reads Starter with no stars and no study time: Start is here, C1 soon, 0 % to A1", () => {
    const card = levelCardFigures({ ...none, clear: new Set() });
    expect(card.band.level).toBe("Starter");
    expect(card.band.name).toBe("First words");
    expect(card.longBadge).toBe(true);
    expect(card.wayText).toBe("0% of the way to A1");
    expect(card.steps[0]).toEqual({ label: "Start", state: "here", height: 14 });
    expect(card.steps.find((s) => s.label === "C1")?.state).toBe("soon");
    expect(card.steps.filter((s) => s.state === "here")).toHaveLength(1);
    expect(card.steps.map((s) => s.height)).toEqual(LEVEL_BANDS.map((_, i) => 14 + 16 * i));
    expect(card.lessons).toBe(0);
    expect(card.worlds.every((w) => w.clear === 0 && w.total > 0)).toBe(true);
  });

  it("at the last band with levels, the way line names it as the last level", () => {
    const all = WORLDS.flatMap((w) => w.levels.map((l) => l.id));
    const card = levelCardFigures({
      ...none,
      stars: new Map(all.map((id) => [id, 3])),
      clear: new Set(all),
    });
    const last = [...LEVEL_BANDS].reverse().find((b) => b.levels.length > 0)!;
    expect(card.band).toBe(last);
    expect(card.wayText).toBe(`100% of ${last.level}, the last level of the game today`);
    const here = card.steps.findIndex((s) => s.state === "here");
    expect(card.steps.slice(0, here).every((s) => s.state === "done" || s.state === "soon")).toBe(
      true,
    );
    expect(card.worlds.every((w) => w.clear === w.total)).toBe(true);
  });

  it("counts only lesson levels with stars above 0", () => {
    const levels = WORLDS.flatMap((w) => w.levels);
    const lesson = levels.find((l) => l.kind === "lesson")!;
    const talk = levels.find((l) => l.kind !== "lesson")!;
    const zero = levels.filter((l) => l.kind === "lesson")[1]!;
    const card = levelCardFigures({
      ...none,
      stars: new Map([
        [lesson.id, 2],
        [talk.id, 3],
        [zero.id, 0],
      ]),
      clear: new Set(),
    });
    expect(card.lessons).toBe(1);
  });

  it.each([
    [0, "0 days"],
    [1, "1 day"],
    [2, "2 days"],
  ])("streak of %i reads %s", (days, text) => {
    expect(streakText(days)).toBe(text);
  });
});
