// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { LessonMiss, LessonResult } from "../../course";
import { createSpeechService, installSpeech } from "../../speech";
import { ResultScreen, practiceLines, summaryText, timeText } from "./ResultScreen";

const miss = (id: string, kind: LessonMiss["kind"], said?: string): LessonMiss => ({
  id,
  kind,
  sentence: kind === "choice" ? "I ___ here." : "I am here.",
  answer: kind === "choice" ? "am" : "I am here.",
  why: `why ${id}`,
  ...(said === undefined ? {} : { said }),
});

const result = (over: Partial<LessonResult> = {}): LessonResult => ({
  levelId: "w0-hello",
  title: "Hello!",
  isPractice: false,
  seconds: 42,
  misses: [],
  learned: [],
  stars: 3,
  correct: 4,
  total: 4,
  xp: 60,
  newCards: [],
  speaker: false,
  ...over,
});

afterEach(cleanup);

describe("the result texts", () => {
  it.each([
    [result(), "Level clear, with no error."],
    [result({ misses: [miss("a", "write")] }), "Level clear. 1 thing to fix."],
    [result({ isPractice: true }), "Practice done, with no error. The lesson has its three stars."],
    [
      result({ isPractice: true, misses: [miss("a", "write"), miss("b", "speak")] }),
      "Practice done. 2 things to fix.",
    ],
    // A skip in practice leaves the run short of perfect: the summary says the stars it keeps.
    [
      result({ isPractice: true, stars: 1 }),
      "Practice done, with no error. The lesson keeps its 1 star: play every exercise to earn three.",
    ],
    [
      result({ isPractice: true, stars: 2 }),
      "Practice done, with no error. The lesson keeps its 2 stars: play every exercise to earn three.",
    ],
    [
      result({ isPractice: true, stars: 0 }),
      "Practice done, with no error. The lesson has no star yet: play every exercise to earn three.",
    ],
  ])("summary %#", (r, text) => expect(summaryText(r)).toBe(text));

  it.each([
    [0, "0 s"],
    [59, "59 s"],
    [60, "1 min"],
    [150, "3 min"],
  ])("%i seconds read %s", (s, text) => expect(timeText(s)).toBe(text));

  it("orders the practice lines by misses, ties by first appearance", () => {
    const lines = practiceLines([
      miss("a", "write"),
      miss("b", "choice"),
      miss("c", "listen"),
      miss("d", "choice"),
    ]);
    expect(lines).toEqual([
      "Grammar: 2 of your 4 errors. Read the rule of each error again, then play them one more time.",
      "Writing: 1 of your 4 errors. Say the sentence in your head before you write it.",
      "Listening: 1 of your 4 errors. Use “Slow”, and listen two times before you type.",
    ]);
  });
});

describe("the result screen", () => {
  it("offers the practice of the misses, and the next level without them", () => {
    const onPractice = vi.fn();
    const onNext = vi.fn();
    const misses = [miss("a", "choice", "is"), miss("b", "write", "I here"), miss("c", "speak")];
    const view = render(
      <ResultScreen
        result={result({ misses, stars: 1, correct: 1, total: 4, xp: 30 })}
        onMap={() => {}}
        onPractice={onPractice}
        onNext={onNext}
      />,
    );
    expect(screen.getByRole("img").getAttribute("aria-label")).toBe("1 of 3 stars");
    expect(screen.getByText("25%")).toBeTruthy();
    expect(screen.getByText("is").tagName).toBe("S");
    expect(screen.getByText("You: “I here”")).toBeTruthy();
    expect(screen.queryByText(/^You: “I am here/)).toBeNull(); // a carried-over miss keeps no answer
    screen.getByText("Practice my 3 errors").click();
    expect(onPractice).toHaveBeenCalledWith(["a", "b", "c"]);
    view.unmount();

    render(
      <ResultScreen
        result={result({ next: { id: "w0-numbers", title: "Numbers" } })}
        onMap={() => {}}
        onPractice={onPractice}
        onNext={onNext}
      />,
    );
    expect(screen.getByText("Nothing to fix. Every answer was right.")).toBeTruthy();
    screen.getByText("Next: Numbers").click();
    expect(onNext).toHaveBeenCalledWith("w0-numbers");
    expect(screen.getAllByText("Back to the map")).toHaveLength(1);
  });

  it("draws a miss carried over from before a resume as a miss, with no word marked right", () => {
    render(
      <ResultScreen
        result={result({ misses: [miss("kept", "write", "I here"), miss("carried", "listen")] })}
        onMap={() => {}}
        onPractice={() => {}}
        onNext={() => {}}
      />,
    );
    const [kept, carried] = [...document.querySelectorAll(".result__miss")];
    expect(kept!.querySelector('[data-ok="no"]')).not.toBeNull();
    expect(carried!.querySelector("[data-ok]")).toBeNull();
    expect(carried!.textContent).toContain("I am here.");
    expect(carried!.textContent).toContain("Missed before you stopped.");
  });

  it("names each Listen button by its sentence", () => {
    // Prefetches go to a stand-in service, never to a server.
    installSpeech(createSpeechService({ synthesise: () => new Promise(() => {}), tiers: [] }));
    const learned = [
      { text: "Hello, Pip!", meaning: "Olá, Pip!" },
      { text: "Good night!", meaning: "Boa noite!" },
    ];
    render(
      <ResultScreen
        result={result({ speaker: true, learned, misses: [miss("a", "choice", "is")] })}
        onMap={() => {}}
        onPractice={() => {}}
        onNext={() => {}}
      />,
    );
    expect(screen.getByRole("button", { name: "Listen to “Hello, Pip!”" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Listen to “Good night!”" })).toBeTruthy();
    expect(
      screen.getByRole("button", { name: "Listen to the right sentence: I am here." }),
    ).toBeTruthy();
    expect(screen.getByText("Olá, Pip!").getAttribute("lang")).toBe("pt-BR");
  });

  it("keeps the main actions out of the part that scrolls", () => {
    render(
      <ResultScreen
        result={result({ misses: [miss("a", "choice", "is")] })}
        onMap={() => {}}
        onPractice={() => {}}
        onNext={() => {}}
      />,
    );
    const practice = screen.getByRole("button", { name: "Practice my 1 error" });
    expect(practice.closest(".result__scroll")).toBeNull();
    expect(practice.closest("footer")?.parentElement?.dataset.screen).toBe("result");
    expect(screen.getByText("Fix these").closest(".result__scroll")).not.toBeNull();
  });
});
