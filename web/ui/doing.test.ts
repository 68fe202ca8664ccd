import { describe, expect, it, vi } from "vitest";
import { doingUpdate, recordDoing } from "./doing";
import type { Route } from "./route";

const AT = "2026-12-22T10:00:00.000Z";
const map: Route = { name: "map" };
const lesson: Route = { name: "lesson", levelId: "w0-hello" };
const practice: Route = { name: "lesson", levelId: "w0-hello", only: ["nhe-1"] };
const talk: Route = { name: "talk", topicId: "never-ship", levelId: "w0-ship" };

describe("doingUpdate", () => {
  it.each<[string, Route, Route, ReturnType<typeof doingUpdate>]>([
    ["entering a lesson", map, lesson, { kind: "lesson", route: lesson, ended: false, at: AT }],
    ["entering a talk", map, talk, { kind: "talk", route: talk, ended: false, at: AT }],
    ["a practice run leaves it alone", { name: "result", result: {} }, practice, null],
    ["back to the map from a lesson", lesson, map, { ended: true, at: AT }],
    ["back to the map from a practice run", practice, map, { ended: true, at: AT }],
    ["map to map changes nothing", map, map, null],
    ["review and settings change nothing", map, { name: "review" }, null],
  ])("%s", (_name, current, next, fields) => {
    expect(doingUpdate(current, next, AT)).toEqual(fields);
  });
});

describe("recordDoing", () => {
  it("upserts the document with its id, and logs a failed write without throwing", async () => {
    const upsert = vi.fn().mockRejectedValueOnce(new Error("disk full")).mockResolvedValue({});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const record = recordDoing({ upsert }, () => new Date(AT));
    record(map, lesson);
    record(lesson, map);
    record(map, { name: "settings" });
    await Promise.resolve();
    await Promise.resolve();
    expect(upsert.mock.calls).toEqual([
      [{ _id: "doing", kind: "lesson", route: lesson, ended: false, at: AT }],
      [{ _id: "doing", ended: true, at: AT }],
    ]);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
