import { describe, expect, it } from "vitest";
import { fsrs, createEmptyCard, type Card, type Grade } from "ts-fsrs";
import { CardState, FSRS6_DEFAULT_WEIGHTS, type Rating } from "./fsrs";
import { gradeCard, newCard, previewDues, previewLabel, type CardDoc } from "./review";

/** A small seeded generator (mulberry32), so a failing sequence can be replayed. */
function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const MINUTE = 60_000;
const DAY = 86_400_000;

/** Waits between gradings: same-minute, within the steps, hours, days and long breaks. */
function randomWait(random: () => number): number {
  const kind = random();
  if (kind < 0.15) return Math.floor(random() * MINUTE);
  if (kind < 0.4) return Math.floor(random() * 30 * MINUTE);
  if (kind < 0.55) return Math.floor(random() * 20 * 60 * MINUTE);
  if (kind < 0.9) return Math.floor(random() * 40 * DAY);
  return Math.floor(random() * 800 * DAY);
}

function randomRating(random: () => number): Rating {
  return (1 + Math.floor(random() * 4)) as Rating;
}

const oracle = fsrs({
  w: [...FSRS6_DEFAULT_WEIGHTS],
  request_retention: 0.9,
  maximum_interval: 36500,
  enable_fuzz: false,
  enable_short_term: true,
  learning_steps: ["1m", "10m"],
  relearning_steps: ["10m"],
});

/** The oracle's card as it would be rebuilt from our document: no step position, no scheduled days. */
function withoutStoredStep(card: Card): Card {
  return { ...card, learning_steps: 0, scheduled_days: 0 };
}

/**
 * The oracle rounds step intervals to whole minutes; ours keeps Hard on the first learning step
 * exactly half-way between the 1- and 10-minute steps, 30 seconds earlier.
 */
function oracleDue(before: Card, rating: Rating, after: Card): string {
  const firstStepHard =
    rating === 2 && before.state <= CardState.Learning && after.state === CardState.Learning;
  return new Date(after.due.getTime() - (firstStepHard ? 30_000 : 0)).toISOString();
}

function expectSameCard(ours: CardDoc, theirs: Card, due: string, context: string): void {
  expect(ours.due, context).toBe(due);
  expect(ours.state, context).toBe(theirs.state);
  expect(Math.abs(ours.stability - theirs.stability), `${context} stability`).toBeLessThanOrEqual(
    1e-9,
  );
  expect(
    Math.abs(ours.difficulty - theirs.difficulty),
    `${context} difficulty`,
  ).toBeLessThanOrEqual(1e-9);
  expect(ours.reps, context).toBe(theirs.reps);
  expect(ours.lapses, context).toBe(theirs.lapses);
  expect(ours.last_review, context).toBe(theirs.last_review?.toISOString());
}

describe("FSRS-6 against ts-fsrs, the oracle's learning step reset to 0 before each grading and its first-step Hard taken as 5.5 min, not rounded to 6", () => {
  it("matches due, state, stability, difficulty, reps and lapses over random grade sequences", () => {
    const random = seededRandom(20240611);
    for (let c = 0; c < 400; c++) {
      let now = new Date(Date.UTC(2024, 0, 1) + Math.floor(random() * 365 * DAY));
      let ours: CardDoc = newCard("front", "back", "lesson", now);
      let theirs = createEmptyCard(now);
      const grades = 1 + Math.floor(random() * 14);
      const history: string[] = [];
      for (let g = 0; g < grades; g++) {
        now = new Date(now.getTime() + randomWait(random));
        const rating = randomRating(random);
        history.push(`${now.toISOString()} ${rating}`);
        const context = `card ${c}: ${history.join(", ")}`;

        const previews = previewDues(ours, now);
        const before = withoutStoredStep(theirs);
        const options = oracle.repeat(before, now);
        for (const r of [1, 2, 3, 4] as const) {
          expect(previews[r].toISOString(), `${context} preview ${r}`).toBe(
            oracleDue(before, r, options[r].card),
          );
        }

        ours = { ...ours, ...gradeCard(ours, rating, now) };
        theirs = oracle.next(before, now, rating as Grade).card;
        expectSameCard(ours, theirs, oracleDue(before, rating, theirs), context);
      }
    }
  }, 30_000);
});

describe("FSRS-6 against ts-fsrs over fixed histories", () => {
  const start = new Date("2025-03-10T12:00:00.000Z");
  const twoMinutes = (n: number) => Array.from({ length: n }, () => [2 * MINUTE, 1] as const);

  it.each<[string, readonly (readonly [waitMs: number, rating: Rating])[]]>([
    [
      "Again six times two minutes apart, then Again the next day",
      [[0, 1], ...twoMinutes(5), [DAY, 1]],
    ],
    ["Again twelve times, then Again two days later", [[0, 1], ...twoMinutes(11), [2 * DAY, 1]]],
    [
      "Good, Good, then Again after a month",
      [
        [0, 3],
        [10 * MINUTE, 3],
        [30 * DAY, 1],
      ],
    ],
    [
      "Easy, then Again after a year",
      [
        [0, 4],
        [365 * DAY, 1],
      ],
    ],
  ])("%s", (_name, history) => {
    let now = start;
    let ours: CardDoc = newCard("front", "back", "lesson", now);
    let theirs = createEmptyCard(now);
    history.forEach(([wait, rating], index) => {
      now = new Date(now.getTime() + wait);
      const before = withoutStoredStep(theirs);
      ours = { ...ours, ...gradeCard(ours, rating, now) };
      theirs = oracle.next(before, now, rating as Grade).card;
      expectSameCard(ours, theirs, oracleDue(before, rating, theirs), `grading ${index + 1}`);
    });
  });

  it("lets repeated lapses take stability below 0.01, as FSRS-6 does", () => {
    let now = start;
    let ours: CardDoc = newCard("front", "back", "lesson", now);
    for (const [wait, rating] of [[0, 1], ...twoMinutes(5), [DAY, 1]] as const) {
      now = new Date(now.getTime() + wait);
      ours = { ...ours, ...gradeCard(ours, rating, now) };
    }
    expect(ours.stability).toBeCloseTo(0.00312, 5);
  });
});

describe("grading", () => {
  const start = new Date("2025-03-10T12:00:00.000Z");
  const at = (minutes: number) => new Date(start.getTime() + minutes * MINUTE);
  const grade = (card: CardDoc, rating: Rating, now: Date): CardDoc => ({
    ...card,
    ...gradeCard(card, rating, now),
  });

  it.each([
    { name: "new card, Again", rating: 1 as Rating, minutes: 1 },
    { name: "new card, Hard", rating: 2 as Rating, minutes: 5.5 },
    { name: "new card, Good", rating: 3 as Rating, minutes: 10 },
  ])("$name stays Learning, due in $minutes min", ({ rating, minutes }) => {
    const graded = grade(newCard("f", "b", "lesson", start), rating, start);
    expect(graded.state).toBe(CardState.Learning);
    expect(graded.due).toBe(at(minutes).toISOString());
    expect(graded.reps).toBe(1);
    expect(graded.last_review).toBe(start.toISOString());
  });

  it("keeps a Learning card graded Good at the 10-minute step, and Easy moves it to Review", () => {
    let card = grade(newCard("f", "b", "lesson", start), 3, start);
    card = grade(card, 3, at(10));
    expect(card.state).toBe(CardState.Learning);
    expect(card.due).toBe(at(20).toISOString());
    card = grade(card, 4, at(20));
    expect(card.state).toBe(CardState.Review);
    expect(Date.parse(card.due) - at(20).getTime()).toBeGreaterThanOrEqual(DAY);
    expect(card.reps).toBe(3);
  });

  it("sends a Review card graded Again to Relearning for 10 min with one more lapse, then Good back to Review", () => {
    let card = grade(newCard("f", "b", "lesson", start), 4, start);
    expect(card.state).toBe(CardState.Review);
    const later = new Date(Date.parse(card.due));
    card = grade(card, 1, later);
    expect(card.state).toBe(CardState.Relearning);
    expect(card.due).toBe(new Date(later.getTime() + 10 * MINUTE).toISOString());
    expect(card.lapses).toBe(1);
    const relearned = grade(card, 2, new Date(later.getTime() + 10 * MINUTE));
    expect(relearned.state).toBe(CardState.Relearning);
    expect(Date.parse(relearned.due) - (later.getTime() + 10 * MINUTE)).toBe(15 * MINUTE);
    card = grade(card, 3, new Date(later.getTime() + 10 * MINUTE));
    expect(card.state).toBe(CardState.Review);
    expect(card.lapses).toBe(1);
  });

  it("keeps Hard, Good and Easy of a Review card within 36500 days, where ts-fsrs lets Good and Easy run one and two days over", () => {
    const reviewed = "2020-01-01T00:00:00.000Z";
    const old: CardDoc = {
      ...newCard("f", "b", "lesson", new Date(reviewed)),
      state: CardState.Review,
      stability: 36000,
      difficulty: 9.9,
      reps: 5,
      last_review: reviewed,
    };
    const now = new Date("2120-01-01T00:00:00.000Z");
    const dues = previewDues(old, now);
    for (const rating of [2, 3, 4] as const) {
      expect(dues[rating].getTime() - now.getTime()).toBe(36500 * DAY);
    }
  });

  it("reads a card stored without step fields or with odd numbers as a fresh-step card", () => {
    const stored = {
      ...grade(newCard("f", "b", "lesson", start), 3, start),
      reps: "1",
    } as unknown as CardDoc;
    const graded = gradeCard(stored, 3, at(10));
    expect(graded.reps).toBe(2);
    expect(graded.due).toBe(at(20).toISOString());
  });

  it.each([
    { name: "Learning", setup: [1] as Rating[] },
    { name: "Review", setup: [1, 4] as Rating[] },
  ])(
    "grades a $name card last reviewed on a later UTC day (another device's clock ahead) as on the same day",
    ({ setup }) => {
      // Last graded at 00:01 UTC on another device; graded here at 23:58 UTC the evening before.
      const reviewed = new Date("2025-03-11T00:01:00.000Z");
      const here = new Date("2025-03-10T23:58:00.000Z");
      let card = newCard("f", "b", "lesson", reviewed);
      for (const rating of setup) card = grade(card, rating, reviewed);
      for (const rating of [1, 2, 3, 4] as const) {
        const skewed = gradeCard(card, rating, here);
        const sameDay = gradeCard(card, rating, reviewed);
        expect(Number.isFinite(skewed.stability), `rating ${rating}`).toBe(true);
        expect(skewed.stability, `rating ${rating}`).toBe(sameDay.stability);
        expect(skewed.difficulty, `rating ${rating}`).toBe(sameDay.difficulty);
        expect(Date.parse(skewed.due) - here.getTime(), `rating ${rating}`).toBe(
          Date.parse(sameDay.due) - reviewed.getTime(),
        );
      }
    },
  );

  it.each([
    { name: "Learning", state: CardState.Learning },
    { name: "Review", state: CardState.Review },
  ])(
    "starts a $name card stored without a stability (null) from the rating, as a new card's memory",
    ({ state }) => {
      const stored = {
        ...newCard("f", "b", "lesson", start),
        state,
        stability: null,
        difficulty: 8.8,
        reps: 2,
        last_review: start.toISOString(),
      } as unknown as CardDoc;
      const later = at(3 * 24 * 60);
      const first = grade(newCard("f", "b", "lesson", start), 3, later);
      const graded = gradeCard(stored, 3, later);
      expect(graded.stability).toBe(first.stability);
      expect(graded.difficulty).toBe(first.difficulty);
      expect(Number.isNaN(Date.parse(graded.due))).toBe(false);
    },
  );

  it("rejects a card whose due time does not parse", () => {
    const broken = { ...newCard("f", "b", "lesson", start), due: "soon" };
    expect(() => gradeCard(broken, 3, start)).toThrow(/due/);
  });
});

describe("preview labels", () => {
  const now = new Date("2025-03-10T12:00:00.000Z");
  it.each([
    { minutes: 0.2, label: "1 min" },
    { minutes: 1, label: "1 min" },
    { minutes: 5.5, label: "6 min" },
    { minutes: 59.4, label: "59 min" },
    { minutes: 59.6, label: "1 h" },
    { minutes: 90, label: "2 h" },
    { minutes: 23 * 60 + 20, label: "23 h" },
    { minutes: 23 * 60 + 40, label: "1 d" },
    { minutes: 4 * 24 * 60, label: "4 d" },
  ])("$minutes min ahead reads $label", ({ minutes, label }) => {
    expect(previewLabel(new Date(now.getTime() + minutes * MINUTE), now)).toBe(label);
  });

  it("shows 1 min, 10 min and whole days for a new card", () => {
    const dues = previewDues(newCard("f", "b", "lesson", now), now);
    expect(previewLabel(dues[1], now)).toBe("1 min");
    expect(previewLabel(dues[3], now)).toBe("10 min");
    expect(previewLabel(dues[4], now)).toMatch(/^\d+ d$/);
  });
});
