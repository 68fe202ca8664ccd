// Every exercise of the course, judged by the judge: the content and the judge must agree.
import { describe, expect, it } from "vitest";
import { WORLDS, answerScore, isCorrect, normaliseAnswer, type Exercise } from "./index";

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

describe("answers a learner or a recogniser gives, judged right where they should be", () => {
  const byId = new Map(exercises.map((exercise) => [exercise.id, exercise]));

  it.each([
    ["nca-11", "She doesn't know how to swim."],
    ["nca-6", "I know how to speak English."],
    ["nnu-22", "It costs $10."],
    ["nnu-22", "It's $10.00"],
    ["nnu-19", "The cake is $5."],
    ["nfa-16", "Her name is Sky."],
    ["nif-18", "If Ember is sick, we will call Doctor Fern."],
    ["time-6", "I have lived here since the 21st of March."],
    ["shop-5", "If you buy two, that comes to £12.50."],
    ["nti-6", "It's 8:00."],
    ["nfo-14", "Would you like a tea?"],
    ["nfo-14", "Do you want some tea?"],
    ["nmu-21", "What is your favorite song?"],
    ["nfe-1", "sad"],
    ["npc-5", "Where is the drug store?"],
    ["fcl-14", "This tee shirt is too big for me."],
    ["ntr-6", "There is a dog in the backyard."],
  ])("%s takes %j", (id, answer) => {
    const exercise = byId.get(id);
    expect(exercise, id).toBeDefined();
    expect(isCorrect(exercise!, answer)).toBe(true);
  });

  it.each([
    ["time-6", "I have lived here since the 21st of March."],
    ["shop-5", "If you buy two, that comes to £12.50."],
    ["nnu-19", "The cake is $5."],
    ["nnu-22", "It's $10.00"],
    ["nfa-16", "Her name is Sky."],
  ])("%s scores %j as every word right", (id, answer) => {
    const exercise = byId.get(id)!;
    const mode = exercise.kind === "speak" ? "spoken" : "typed";
    const candidates =
      exercise.kind === "write" ? [exercise.answer, ...exercise.accept] : [exercise.answer];
    expect(Math.max(...candidates.map((c) => answerScore(c, answer, mode)))).toBe(1);
  });

  it.each([
    ["nnu-19", "The cake is $6."],
    ["nnu-22", "It is $11."],
    ["nca-11", "She knows how to swim."],
    ["nfo-14", "Would you like some coffee?"],
  ])("%s still refuses %j", (id, answer) => {
    expect(isCorrect(byId.get(id)!, answer)).toBe(false);
  });
});
