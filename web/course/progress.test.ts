import { describe, expect, it } from "vitest";
import { LEVEL_BANDS } from "./bands";
import { STAGES } from "./stages";
import {
  dueCount,
  levelEstimate,
  localDay,
  streakDays,
  studySeconds,
  studyTimeText,
  xpEvent,
  xpTotals,
  type XpDoc,
} from "./progress";
import { trayState, trayTitle, type TrayState } from "./progressTray";

const SAO_PAULO = "America/Sao_Paulo"; // UTC-3 all year
const NEW_YORK = "America/New_York"; // clocks go forward on 2025-03-09 and back on 2025-11-02

describe("localDay", () => {
  it.each([
    { iso: "2025-03-09T02:30:00.000Z", zone: SAO_PAULO, day: "2025-03-08" },
    { iso: "2025-03-09T03:00:00.000Z", zone: SAO_PAULO, day: "2025-03-09" },
    { iso: "2025-03-09T02:30:00.000Z", zone: "Asia/Tokyo", day: "2025-03-09" },
    { iso: "2024-12-31T23:59:59.999Z", zone: "UTC", day: "2024-12-31" },
    { iso: "not a time", zone: SAO_PAULO, day: undefined },
    { iso: 12, zone: SAO_PAULO, day: undefined },
  ])("$iso in $zone is $day", ({ iso, zone, day }) => {
    expect(localDay(iso, zone)).toBe(day);
  });
});

describe("streaks and totals", () => {
  /** XP events at local São Paulo times, "2025-05-10 23:30". */
  const at = (local: string) => new Date(`${local.replace(" ", "T")}:00.000-03:00`).toISOString();
  const events = (...locals: string[]): XpDoc[] =>
    locals.map((local) => ({ amount: 10, reason: "exercise", at: at(local) }));

  it.each([
    {
      name: "yesterday and the day before, none today",
      xp: events("2025-05-09 09:00", "2025-05-10 20:00"),
      now: "2025-05-11 08:00",
      streak: 2,
      playedToday: false,
    },
    {
      name: "yesterday, the day before and today",
      xp: events("2025-05-09 09:00", "2025-05-10 20:00", "2025-05-11 07:00"),
      now: "2025-05-11 08:00",
      streak: 3,
      playedToday: true,
    },
    {
      name: "today and two days ago, none yesterday",
      xp: events("2025-05-09 09:00", "2025-05-11 07:00"),
      now: "2025-05-11 08:00",
      streak: 1,
      playedToday: true,
    },
    {
      name: "23:30 and 00:10 the next day, 40 minutes apart",
      xp: events("2025-05-10 23:30", "2025-05-11 00:10"),
      now: "2025-05-11 00:20",
      streak: 2,
      playedToday: true,
    },
    {
      name: "the last play two days ago",
      xp: events("2025-05-08 10:00", "2025-05-09 10:00"),
      now: "2025-05-11 08:00",
      streak: 0,
      playedToday: false,
    },
    { name: "no XP at all", xp: [], now: "2025-05-11 08:00", streak: 0, playedToday: false },
  ])("$name: streak $streak", ({ xp, now, streak, playedToday }) => {
    const totals = xpTotals(xp, new Date(at(now)), SAO_PAULO);
    expect(totals.streak).toBe(streak);
    expect(totals.playedToday).toBe(playedToday);
  });

  it("counts days across the daylight-saving changes of the device's zone", () => {
    // Local New York evenings around both changes, written as UTC.
    const spring = [
      "2025-03-08T23:00:00.000Z",
      "2025-03-10T00:30:00.000Z",
      "2025-03-11T01:00:00.000Z",
    ];
    const autumn = ["2025-11-01T23:00:00.000Z", "2025-11-03T01:30:00.000Z"];
    const xp = [...spring, ...autumn].map((t) => ({ amount: 1, at: t }));
    expect(xpTotals(xp.slice(0, 3), new Date("2025-03-11T02:00:00.000Z"), NEW_YORK).streak).toBe(3);
    expect(xpTotals(xp.slice(3), new Date("2025-11-03T02:00:00.000Z"), NEW_YORK).streak).toBe(2);
  });

  it.each([
    { days: ["2024-12-31", "2025-01-01"], today: "2025-01-01", streak: 2 },
    { days: ["2024-02-28", "2024-02-29", "2024-03-01"], today: "2024-03-01", streak: 3 },
    { days: ["2024-02-28", "2024-03-01"], today: "2024-03-02", streak: 1 },
  ])("steps over month and year ends: $days to $today", ({ days, today, streak }) => {
    expect(streakDays(days, today)).toBe(streak);
  });

  it("sums XP read as numbers, today's XP by local day, and keeps unparsable times out of the days", () => {
    const xp: XpDoc[] = [
      { amount: 10, at: at("2025-05-10 23:59") },
      { amount: "20", at: at("2025-05-11 00:01") },
      { amount: "lots", at: at("2025-05-11 09:00") },
      { amount: 5, at: "yesterday" },
    ];
    expect(xpTotals(xp, new Date(at("2025-05-11 10:00")), SAO_PAULO)).toEqual({
      xp: 35,
      xpToday: 20,
      playedToday: true,
      streak: 2,
    });
  });
});

describe("xpEvent", () => {
  it("stamps the award with the time", () => {
    expect(xpEvent(1, "review", new Date("2025-05-11T10:00:00.000Z"))).toEqual({
      amount: 1,
      reason: "review",
      at: "2025-05-11T10:00:00.000Z",
    });
  });

  it.each([0, -10, Number.NaN])("refuses the amount %s", (amount) => {
    expect(() => xpEvent(amount, "exercise", new Date())).toThrow(/XP amount/);
  });
});

describe("dueCount", () => {
  it("counts cards due at or before the instant, skipping due times that do not parse", () => {
    const cards = [
      { due: "2025-05-11T09:59:59.999Z" },
      { due: "2025-05-11T10:00:00.000Z" },
      { due: "2025-05-11T10:00:00.001Z" },
      { due: "whenever" },
      {},
    ];
    expect(dueCount(cards, new Date("2025-05-11T10:00:00.000Z"))).toBe(2);
  });
});

describe("study time", () => {
  const t = (hhmmss: string) => `2025-05-11T${hhmmss}.000Z`;
  const talk = (...times: string[]) => ({
    turns: times.map((time, i) => ({ role: i % 2 ? "you" : "tutor", text: "…", at: time })),
  });

  it.each([
    {
      name: "three XP events",
      xp: [t("10:00:00"), t("10:03:00"), t("10:30:00")],
      talks: [],
      s: 300,
    },
    {
      name: "a gap of exactly 5 minutes joins",
      xp: [t("10:00:00"), t("10:05:00")],
      talks: [],
      s: 360,
    },
    { name: "a gap just over 5 minutes", xp: [t("10:00:00"), t("10:05:01")], talks: [], s: 120 },
    {
      name: "out of order and unparsable",
      xp: [t("10:03:00"), "soon", t("10:00:00")],
      talks: [],
      s: 240,
    },
    {
      name: "a talk overlapping XP counts once",
      xp: [t("10:05:00")],
      talks: [talk(t("10:00:00"), t("10:02:00"), t("10:10:00"))],
      s: 600,
    },
    {
      name: "a talk with one readable turn adds nothing",
      xp: [],
      talks: [talk(t("10:00:00"), "later"), { turns: "none" }, {}],
      s: 0,
    },
    {
      name: "two talks apart",
      xp: [],
      talks: [talk(t("10:00:00"), t("10:00:30")), talk(t("11:00:00"), "2025-05-11T11:00:10.400Z")],
      s: 40,
    },
  ])("$name: $s s", ({ xp, talks, s }) => {
    expect(studySeconds(xp, talks)).toBe(s);
  });

  it.each([
    { seconds: 0, text: "0 min" },
    { seconds: 300, text: "5 min" },
    { seconds: 3569, text: "59 min" },
    { seconds: 3590, text: "1 h" },
    { seconds: 3900, text: "1 h 5 min" },
    { seconds: 7200, text: "2 h" },
    { seconds: 26 * 3600 + 59 * 60, text: "26 h 59 min" },
  ])("$seconds s reads $text", ({ seconds, text }) => {
    expect(studyTimeText(seconds)).toBe(text);
  });
});

describe("levelEstimate", () => {
  const newcomer = STAGES[0]!.levels;
  const a1 = LEVEL_BANDS[1]!.levels;
  const a2 = LEVEL_BANDS[2]!.levels;
  const allStars = Object.fromEntries(
    LEVEL_BANDS.flatMap((band) => band.levels).map((id) => [id, 3]),
  );
  const stars = (ids: readonly string[], n: unknown) =>
    Object.fromEntries(ids.map((id) => [id, n]));

  it.each([
    { name: "nothing yet", stars: {}, hours: 0, band: "Starter", next: "A1", progress: 0 },
    { name: "time alone", stars: {}, hours: 10, band: "Starter", next: "A1", progress: 0.125 },
    {
      name: "time is capped at 20 h",
      stars: {},
      hours: 60,
      band: "Starter",
      next: "A1",
      progress: 0.25,
    },
    {
      name: "the five newcomer levels at 3 stars",
      stars: stars(newcomer, 3),
      hours: 0,
      band: "A1",
      next: "A2",
      progress: 0,
    },
    {
      name: "three newcomer levels at 3 stars",
      stars: stars(newcomer.slice(0, 3), 3),
      hours: 20,
      band: "Starter",
      next: "A1",
      progress: 0.75 + 0.25 * 0.25,
    },
    {
      name: "stars above 3 clamp, stars that are not numbers are 0",
      stars: { ...stars(newcomer.slice(0, 3), 9), [newcomer[3]!]: "x", [newcomer[4]!]: -2 },
      hours: 0,
      band: "Starter",
      next: "A1",
      progress: 0.75,
    },
    {
      name: "a later band at a quarter is reached even with earlier bands empty",
      stars: stars(a2.slice(0, Math.ceil(a2.length * 0.55 * 0.25)), 3),
      hours: 0,
      band: "A2",
      next: "B1",
      progress: Math.ceil(a2.length * 0.55 * 0.25) / (a2.length * 0.55),
    },
    {
      name: "a1 at 1 star each",
      stars: { ...stars(newcomer, 3), ...stars(a1, 1) },
      hours: 0,
      band: "A1",
      next: "A2",
      progress: 0.6 / 0.8,
    },
    {
      name: "everything at 3 stars",
      stars: allStars,
      hours: 0,
      band: "B2",
      next: undefined,
      progress: 1,
    },
  ])("$name: $band", ({ stars: given, hours, band, next, progress }) => {
    const estimate = levelEstimate(LEVEL_BANDS, given, hours * 3600);
    expect(estimate.band.level).toBe(band);
    expect(LEVEL_BANDS[estimate.index]).toBe(estimate.band);
    expect(estimate.next?.level).toBe(next);
    expect(estimate.progress).toBeCloseTo(progress, 12);
  });
});

describe("TrayState", () => {
  it("keeps its key order whatever order the values come in", () => {
    const shuffled = {
      level: "Hello!",
      world: "Neverland",
      due: 2,
      xpToday: 10,
      xp: 120,
      playedToday: true,
      streak: 3,
    } as TrayState;
    expect(JSON.stringify(trayState(shuffled))).toBe(
      '{"streak":3,"playedToday":true,"xp":120,"xpToday":10,"due":2,"world":"Neverland","level":"Hello!"}',
    );
  });

  it.each([
    { streak: 0, title: "" },
    { streak: 1, title: "1" },
    { streak: 42, title: "42" },
  ])("streak $streak gives the title '$title'", ({ streak, title }) => {
    expect(trayTitle(streak)).toBe(title);
  });
});
