import { describe, expect, it } from "vitest";
import { WORLDS } from "../course";
import { countText, isPortuguese, langOf } from "./text";

describe("counted nouns", () => {
  it.each([
    [0, "0 hearts"],
    [1, "1 heart"],
    [2, "2 hearts"],
    [5, "5 hearts"],
  ])("%i heart(s) reads %s", (n, text) => {
    expect(countText(n, "heart", "hearts")).toBe(text);
  });
});

describe("the language of a content text", () => {
  it.each([
    ['"Hello" é "olá": use quando você encontra alguém.', true],
    ['"Work" vira "worked" no passado.', true],
    ['Negativa: "did not go", nunca "did not went".', true],
    ['"Your" vem antes do substantivo: your job.', true],
    ['Use "to" for the place you go: go to the market.', false],
    ['You wait for someone or something: "esperar" takes "for".', false],
    ["British: the bill. American: the check.", false],
    ['Say "a friend of mine", not "a friend of me".', false],
  ])("%s is Portuguese: %s", (text, portuguese) => {
    expect(isPortuguese(text)).toBe(portuguese);
    expect(langOf(text)).toBe(portuguese ? "pt-BR" : undefined);
  });

  it("finds every explanation of the worlds that explain in English to be English", () => {
    const english = WORLDS.slice(2).flatMap((w) =>
      w.levels.flatMap((l) => l.exercises.map((e) => e.explain)),
    );
    expect(english.length).toBeGreaterThan(0);
    expect(english.filter(isPortuguese)).toEqual([]);
  });

  it("finds every explanation of the first world to be Portuguese", () => {
    const first = WORLDS[0]!.levels.flatMap((l) => l.exercises.map((e) => e.explain));
    expect(first.filter((text) => !isPortuguese(text))).toEqual([]);
  });
});
