// Every exercise of the course, judged by the judge: the content and the judge must agree.
import { describe, expect, it } from "vitest";
import { WORLDS, isCorrect, normaliseAnswer, type Exercise } from "./index";

const exercises: Exercise[] = WORLDS.flatMap((world) =>
  world.levels.flatMap((level) => [...level.exercises]),
);
const typed = exercises.filter((exercise) => exercise.kind !== "choice");
const written = exercises.flatMap((exercise) =>
  exercise.kind === "write" ? exercise.accept.map((entry) => ({ exercise, entry })) : [],
);
const choices = exercises.flatMap((exercise) => (exercise.kind === "choice" ? [exercise] : []));

describe("the judge over the whole course", () => {
  it("has exercises to judge", () => {
    expect(typed.length).toBeGreaterThan(0);
    expect(choices.length).toBeGreaterThan(0);
  });

  it.each(typed.map((exercise) => [exercise.id, exercise] as const))(
    "%s is right against its own answer",
    (_id, exercise) => {
      expect(isCorrect(exercise, exercise.answer)).toBe(true);
    },
  );

  it.each(written.map(({ exercise, entry }) => [exercise.id, entry, exercise] as const))(
    "%s accepts %j",
    (_id, entry, exercise) => {
      expect(isCorrect(exercise, entry)).toBe(true);
    },
  );

  it.each(choices.map((exercise) => [exercise.id, exercise] as const))(
    "%s has no second option that reads as the answer",
    (_id, exercise) => {
      const answer = normaliseAnswer(exercise.answer).join(" ");
      const others = exercise.options.filter((option) => option !== exercise.answer);
      expect(others.map((option) => normaliseAnswer(option).join(" "))).not.toContain(answer);
      expect(others.every((option) => !isCorrect(exercise, option))).toBe(true);
    },
  );
});
