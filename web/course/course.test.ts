import { describe, expect, it } from "vitest";
import {
  LEVEL_BANDS,
  STAGES,
  TRAVEL_ROUTES,
  WORLDS,
  choiceExercise,
  findLevel,
  findWorld,
  fullSentence,
  listenExercise,
  placeSentence,
  stagesOf,
  writeExercise,
  type PlaceWord,
} from "./index";

describe("findWorld", () => {
  it.each([
    ["w3", "London"],
    ["w5", "South Korea"],
    ["w9", "Neverland"],
    ["", "Neverland"],
    [undefined, "Neverland"],
  ])("gives the world of %j: %s", (id, title) => {
    expect(findWorld(id).title).toBe(title);
  });
});

describe("findLevel", () => {
  it("gives the level together with the world that holds it", () => {
    const found = findLevel("w3-british");
    expect(found?.level.title).toBe("British words");
    expect(found?.world.id).toBe("w3");
  });

  it("tells apart levels with the same title in different worlds", () => {
    expect(findLevel("w2-station")?.level.topicId).toBe("station");
    expect(findLevel("w3-station")?.level.topicId).toBe("london-station");
  });

  it.each(["w0-nowhere", "", "W0-HELLO", "hello"])("gives nothing for %j", (id) => {
    expect(findLevel(id)).toBeUndefined();
  });
});

describe("stages", () => {
  it('"w0-newcomer" holds its five levels and "w0-hero" ends with the boss', () => {
    const [newcomer] = stagesOf("w0");
    expect(newcomer?.levels).toEqual([
      "w0-hello",
      "w0-treehouse",
      "w0-numbers",
      "w0-be",
      "w0-ship",
    ]);
    expect(STAGES.at(-1)?.id).toBe("w0-hero");
    expect(STAGES.at(-1)?.levels.at(-1)).toBe("w0-boss");
  });

  it("cover Neverland once, in order, with the sizes 5, 10, 13, 9, 9", () => {
    expect(STAGES.map((stage) => stage.levels.length)).toEqual([5, 10, 13, 9, 9]);
    expect(STAGES.flatMap((stage) => stage.levels)).toEqual(
      findWorld("w0").levels.map((level) => level.id),
    );
  });

  it.each(["w1", "w5", "nowhere"])("are empty outside Neverland (%s)", (id) => {
    expect(stagesOf(id)).toEqual([]);
  });
});

describe("level bands", () => {
  it('"A2" lists the last two stages of Neverland, then Farm Island and Harbor Town: 42 ids', () => {
    const a2 = LEVEL_BANDS.find((band) => band.level === "A2");
    expect(a2?.levels).toHaveLength(42);
    expect(a2?.levels.slice(0, 2)).toEqual(["w0-past-be", "w0-past"]);
    expect(a2?.levels.slice(17, 19)).toEqual(["w0-boss", "w1-to"]);
    expect(a2?.levels.at(-1)).toBe("w2-boss");
    expect(a2?.pass).toBe(0.55);
  });

  it("give every level of the course to exactly one band, C1 holding none", () => {
    const all = LEVEL_BANDS.flatMap((band) => band.levels);
    expect(all).toEqual(WORLDS.flatMap((world) => world.levels.map((level) => level.id)));
    expect(LEVEL_BANDS.map((band) => [band.level, band.levels.length])).toEqual([
      ["Starter", 5],
      ["A1", 23],
      ["A2", 42],
      ["B1", 22],
      ["B2", 47],
      ["C1", 0],
    ]);
  });
});

describe("travel routes", () => {
  it("lead only between worlds that exist, never from a world to itself", () => {
    const ids = new Set(WORLDS.map((world) => world.id));
    for (const byWorld of Object.values(TRAVEL_ROUTES)) {
      for (const [from, to] of Object.entries(byWorld)) {
        expect(ids.has(from)).toBe(true);
        expect(to.every((id) => ids.has(id) && id !== from)).toBe(true);
      }
    }
  });
});

describe("fullSentence", () => {
  it("fills the gap of a choice with its answer", () => {
    const ex = choiceExercise("t-1", "I go ___ school by bus.", "to", ["to", "at", "for"], "x");
    expect(fullSentence(ex)).toBe("I go to school by bus.");
  });

  it("fills only the first gap, and keeps a dollar sign in the answer as it is", () => {
    const ex = choiceExercise("t-2", "It costs ___ and ___.", "$&5", ["$&5", "a", "b"], "x");
    expect(fullSentence(ex)).toBe("It costs $&5 and ___.");
  });

  it("gives the model answer of a write exercise, not its Portuguese sentence", () => {
    const ex = writeExercise("t-3", "Como você está?", "How are you?", "x", ["How are you doing?"]);
    expect(fullSentence(ex)).toBe("How are you?");
  });

  it("gives the sentence of a listen exercise", () => {
    expect(fullSentence(listenExercise("t-4", "Hi, Ember!", "x"))).toBe("Hi, Ember!");
  });
});

describe("placeSentence", () => {
  const four: PlaceWord = { word: "Barn", meaning: "celeiro", sentences: ["s0", "s1", "s2", "s3"] };

  it.each([
    [-5.7, "s2"],
    [0, "s0"],
    [3.99, "s3"],
    [5, "s1"],
    [-1, "s1"],
    [-0.5, "s1"],
    [1e9 + 2, "s2"],
  ])("with seed %d picks %s", (seed, sentence) => {
    expect(placeSentence(four, seed)).toBe(sentence);
  });

  it("picks the first sentence for a seed that is not a finite number", () => {
    expect(placeSentence(four, Number.NaN)).toBe("s0");
    expect(placeSentence(four, Number.POSITIVE_INFINITY)).toBe("s0");
  });
});
