import { describe, expect, it } from "vitest";
import {
  CURTAIN_ACTS,
  curtainLabel,
  curtainMs,
  pickAct,
  routeForLevel,
  routeForNavigate,
  type Route,
} from "./route";

const titles: Record<string, string> = { "w0-hello": "Hello!", "w0-treehouse": "Treehouse" };
const levelTitle = (id: string) => titles[id];

const map: Route = { name: "map" };
const lesson: Route = { name: "lesson", levelId: "w0-hello" };
const topicTalk: Route = { name: "talk", topicId: "never-treehouse" };

describe("curtainLabel and curtainMs", () => {
  const cases: [string, Route, Route, string | null, number][] = [
    ["lesson of a known level", map, lesson, "Hello!", 2500],
    ["lesson of an unknown level", map, { name: "lesson", levelId: "nope" }, "Lesson", 2500],
    [
      "practice run",
      map,
      { name: "lesson", levelId: "w0-hello", only: ["a"] },
      "Practice time!",
      2500,
    ],
    [
      "talk of a level",
      map,
      { name: "talk", topicId: "t", levelId: "w0-treehouse" },
      "Treehouse",
      2500,
    ],
    ["talk of a topic", map, topicTalk, "Time to talk!", 2500],
    [
      "travel talk",
      map,
      { name: "talk", travel: { kind: "port", from: "w0", options: ["w1"] } },
      "Time to talk!",
      2500,
    ],
    ["talk of an unknown level", map, { name: "talk", levelId: "nope" }, "Time to talk!", 2500],
    ["topic chooser", map, { name: "talk" }, null, 2500],
    ["map to review", map, { name: "review" }, null, 1700],
    ["map to settings", map, { name: "settings" }, null, 1700],
    ["review to map", { name: "review" }, map, null, 1700],
    ["settings to map", { name: "settings" }, map, null, 1700],
    ["topic chooser to map", { name: "talk" }, map, null, 1700],
    ["level talk without topic to map", { name: "talk", levelId: "w0-treehouse" }, map, null, 1700],
    ["lesson to map", lesson, map, "Back to the map", 1700],
    ["result to map", { name: "result", result: {} }, map, "Back to the map", 1700],
    ["topic talk to map", topicTalk, map, "Back to the map", 1700],
    ["map to map", map, map, null, 1700],
  ];
  it.each(cases)("%s", (_name, from, to, label, ms) => {
    expect(curtainLabel(from, to, levelTitle)).toBe(label);
    expect(curtainMs(to)).toBe(ms);
  });
});

describe("pickAct", () => {
  it("maps the random range evenly onto the four acts", () => {
    expect([0, 0.25, 0.5, 0.75, 0.999999].map((r) => pickAct(() => r))).toEqual([
      "jump",
      "dance",
      "bike",
      "talk",
      "talk",
    ]);
    expect(CURTAIN_ACTS).toEqual(["jump", "dance", "bike", "talk"]);
  });
});

describe("routeForLevel", () => {
  it.each([
    ["w0-hello", { name: "lesson", levelId: "w0-hello" }],
    ["w0-treehouse", { name: "talk", topicId: "never-treehouse", levelId: "w0-treehouse" }],
    ["w0-boss", { name: "talk", topicId: "never-gate", levelId: "w0-boss" }],
    ["no-such-level", { name: "lesson", levelId: "no-such-level" }],
  ])("%s", (id, route) => {
    expect(routeForLevel(id)).toEqual(route);
  });
});

describe("routeForNavigate", () => {
  const today = () => "w0-hello";
  it.each([
    ["lesson", { name: "lesson", levelId: "w0-hello" }],
    ["review", { name: "review" }],
    ["talk", { name: "talk" }],
    ["map", { name: "map" }],
    ["settings", { name: "settings" }],
  ])("%s", (payload, route) => {
    expect(routeForNavigate(payload, today)).toEqual(route);
  });

  it.each([["result"], ["Lesson"], [""], [null], [42], [{ name: "map" }]])(
    "ignores %j",
    (payload) => {
      expect(routeForNavigate(payload, today)).toBeNull();
    },
  );
});
