import { describe, expect, it } from "vitest";
import { STAGES } from "./stages";
import { findWorld } from "./worlds";
import {
  clearLevels,
  levelStates,
  reachableWorlds,
  stageCompletionCard,
  stageProgress,
  todaysLevel,
  travelPlaceState,
  worldsList,
} from "./progressWorlds";

const idsOf = (worldId: string) => findWorld(worldId).levels.map((level) => level.id);
const all = (...worldIds: string[]) => new Set(worldIds.flatMap(idsOf));

describe("clearLevels", () => {
  it("counts a level clear when its stars, read as a number, are above 0", () => {
    const clear = clearLevels([
      { _id: "a", stars: 1 },
      { _id: "b", stars: "3" },
      { _id: "c", stars: 0 },
      { _id: "d", stars: "gold" },
      { _id: "e" },
    ]);
    expect([...clear]).toEqual(["a", "b"]);
  });
});

describe("levelStates", () => {
  it("marks clear levels, the first one not clear as current and the rest open, in every world", () => {
    const [first, second, third] = idsOf("w0");
    const states = levelStates(new Set([first!, third!]));
    expect(states[first!]).toBe("clear");
    expect(states[second!]).toBe("current");
    expect(states[third!]).toBe("clear");
    expect(
      idsOf("w0")
        .slice(3)
        .every((id) => states[id] === "open"),
    ).toBe(true);
    expect(states[idsOf("w3")[0]!]).toBe("current");
    expect([states.settings, states.school, states.library]).toEqual(["clear", "clear", "clear"]);
  });

  it("has no current level in a complete world", () => {
    const states = levelStates(all("w1"));
    expect(idsOf("w1").every((id) => states[id] === "clear")).toBe(true);
  });
});

describe("travel", () => {
  it.each([
    {
      name: "fresh, from Farm Island's port",
      kind: "port",
      from: "w1",
      visited: [],
      clear: [],
      to: [],
    },
    {
      name: "Farm Island complete",
      kind: "port",
      from: "w1",
      visited: [],
      clear: ["w1"],
      to: ["w2"],
    },
    {
      name: "Farm Island after a visit",
      kind: "port",
      from: "w1",
      visited: ["w2"],
      clear: [],
      to: ["w2"],
    },
    {
      name: "Harbor Town's port",
      kind: "port",
      from: "w2",
      visited: ["w2"],
      clear: [],
      to: ["w1"],
    },
    {
      name: "Harbor Town's airport",
      kind: "airport",
      from: "w2",
      visited: ["w2"],
      clear: [],
      to: [],
    },
    {
      name: "Harbor Town complete",
      kind: "airport",
      from: "w2",
      visited: ["w2"],
      clear: ["w2"],
      to: ["w3"],
    },
    {
      name: "London complete",
      kind: "airport",
      from: "w3",
      visited: ["w2", "w3"],
      clear: ["w3"],
      to: ["w2", "w4", "w5"],
    },
    {
      name: "London with one destination visited",
      kind: "airport",
      from: "w3",
      visited: ["w2", "w3", "w5"],
      clear: [],
      to: ["w2", "w5"],
    },
    { name: "Neverland has no port", kind: "port", from: "w0", visited: [], clear: ["w0"], to: [] },
  ] as const)("$name reaches $to", ({ kind, from, visited, clear, to }) => {
    const cleared = all(...clear);
    expect(reachableWorlds(kind, from, visited, cleared)).toEqual(to);
    expect(travelPlaceState(kind, from, visited, cleared)).toBe(to.length > 0 ? "clear" : "locked");
  });
});

describe("worldsList", () => {
  it("starting fresh: here in Neverland, Go for Farm Island, Closed with a hint for the rest", () => {
    const rows = worldsList("w0", [], new Set([idsOf("w0")[0]!]));
    expect(rows.map((r) => [r.heading, r.status])).toEqual([
      ["1. Neverland", "here"],
      ["2. Farm Island", "go"],
      ["3. Harbor Town", "closed"],
      ["4. London", "closed"],
      ["5. United States", "closed"],
      ["6. South Korea", "closed"],
    ]);
    expect(rows[0]!.counts).toBe(`1 of ${idsOf("w0").length} places clear`);
    expect(rows[2]!.hint).toBe("Clear Farm Island, then take the boat at the port.");
    expect(rows[1]!.hint).toBeUndefined();
  });

  it("offers Go for every visited world other than the current one", () => {
    const rows = worldsList("w3", ["w2", "w3", "w4"], all("w2"));
    expect(rows.map((r) => r.status)).toEqual(["go", "go", "go", "here", "go", "closed"]);
    expect(rows[2]!.counts).toBe(`${idsOf("w2").length} of ${idsOf("w2").length} places clear`);
  });
});

describe("stages", () => {
  const stageIds = (n: number) => STAGES.slice(0, n).flatMap((s) => s.levels);

  it("counts each stage and takes the first incomplete one as current", () => {
    const progress = stageProgress("w0", new Set([...stageIds(1), STAGES[1]!.levels[0]!]));
    expect(progress.stages.map((s) => [s.clear, s.complete])).toEqual([
      [STAGES[0]!.levels.length, true],
      [1, false],
      [0, false],
      [0, false],
      [0, false],
    ]);
    expect(progress.current?.stage.id).toBe(STAGES[1]!.id);
  });

  it.each([
    { name: "nothing complete", complete: 0, closed: [], stage: undefined, next: undefined },
    {
      name: "first stage complete",
      complete: 1,
      closed: [],
      stage: "w0-newcomer",
      next: "Next: Explorer (A1, part 1)",
      button: "Keep going",
    },
    { name: "first stage card closed", complete: 1, closed: ["w0-newcomer"], stage: undefined },
    {
      name: "an earlier card not closed comes first",
      complete: 2,
      closed: [],
      stage: "w0-newcomer",
      next: "Next: Explorer (A1, part 1)",
      button: "Keep going",
    },
    {
      name: "the last stage",
      complete: 5,
      closed: ["w0-newcomer", "w0-explorer", "w0-pathfinder", "w0-adventurer"],
      stage: "w0-hero",
      next: undefined,
      button: "To the great bridge",
    },
  ])("completion card, $name", ({ complete, closed, stage, next, button }) => {
    const card = stageCompletionCard(stageProgress("w0", new Set(stageIds(complete))), closed);
    expect(card?.stage.id).toBe(stage);
    if (stage === undefined) return;
    expect(card?.heading).toBe("Stage complete!");
    expect(card?.next).toBe(next);
    expect(card?.button).toBe(button);
  });

  it("takes the last stage as current once all are complete, and has none outside Neverland", () => {
    expect(stageProgress("w0", all("w0")).current?.stage.id).toBe("w0-hero");
    expect(stageProgress("w1", all("w1"))).toEqual({ stages: [] });
  });
});

describe("todaysLevel", () => {
  it.each([
    { name: "fresh", world: "w0", clear: [] as string[], level: idsOf("w0")[0] },
    { name: "first two clear", world: "w0", clear: idsOf("w0").slice(0, 2), level: idsOf("w0")[2] },
    { name: "a gap", world: "w2", clear: [idsOf("w2")[1]!], level: idsOf("w2")[0] },
    { name: "all clear", world: "w3", clear: idsOf("w3"), level: idsOf("w3").at(-1) },
    { name: "no world", world: undefined, clear: [], level: idsOf("w0")[0] },
    { name: "unknown world", world: "w9", clear: [], level: idsOf("w0")[0] },
  ])("$name: $level", ({ world, clear, level }) => {
    expect(todaysLevel(world, new Set(clear)).id).toBe(level);
  });
});
