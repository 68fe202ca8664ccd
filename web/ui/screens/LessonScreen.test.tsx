// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { findLevel, tileOrder, type LessonResult } from "../../course";
import { LessonScreen } from "./LessonScreen";

// Speech and listening off: the level plays its choice and write exercises only.
const OFF = () => Promise.resolve({ speaker: false, listener: false, coach: false });
const HELLO = findLevel("w0-hello")!.level.exercises.filter(
  (e) => e.kind === "choice" || e.kind === "write",
);

async function mount() {
  const onDone = vi.fn<(result: LessonResult) => void>();
  const onClose = vi.fn();
  render(
    <StrictMode>
      <LessonScreen levelId="w0-hello" features={OFF} onClose={onClose} onDone={onDone} />
    </StrictMode>,
  );
  await act(async () => {});
  return { onDone, onClose };
}

const enter = () =>
  act(async () => {
    fireEvent.keyDown(document.body, { key: "Enter" });
  });
const step = () => document.querySelector(".lesson__step")?.textContent;
const field = () => screen.getByLabelText("Write it in English") as HTMLInputElement;

/** Answers the current choice exercise right with Enter, and moves on with Enter. */
async function answerChoice(index: number) {
  const e = HELLO[index]!;
  expect(e.kind).toBe("choice");
  await act(async () => screen.getByRole("button", { name: e.answer }).click());
  await enter();
  expect(screen.getByText("Correct! +10 XP")).toBeTruthy();
  await enter();
}

afterEach(cleanup);

describe("the lesson screen", () => {
  it("judges a choice with Enter only once an option is picked, and moves on with Enter", async () => {
    await mount();
    expect(step()).toBe(`Choose the right word, 1 of ${HELLO.length}`);
    expect(screen.getByText("5 hearts")).toBeTruthy();
    await enter();
    expect(document.querySelector(".lesson__verdict-line")).toBeNull();
    expect(screen.getByRole("button", { name: "Check" }).hasAttribute("disabled")).toBe(true);
    const first = HELLO[0]!;
    if (first.kind !== "choice") throw new Error("the level opens with a choice");
    const wrong = first.options.find((o) => o !== first.answer)!;
    const option = screen.getByRole("button", { name: wrong });
    await act(async () => option.click());
    expect(document.querySelector(".lesson-choice__gap")?.textContent).toBe(wrong);
    // Enter on the option still focused after the click judges the pick.
    await act(async () => {
      fireEvent.keyDown(option, { key: "Enter" });
    });
    expect(screen.getByText(`The answer is "${HELLO[0]!.answer}"`)).toBeTruthy();
    expect(screen.getByText("4 hearts")).toBeTruthy();
    await enter();
    expect(step()).toBe(`Choose the right word, 2 of ${HELLO.length}`);
  });

  it("builds a written answer from the tiles and enables them again when the text is cleared", async () => {
    await mount();
    const firstWrite = HELLO.findIndex((e) => e.kind === "write");
    for (let i = 0; i < firstWrite; i++) await answerChoice(i);
    const write = HELLO[firstWrite]!;
    expect(step()).toBe(`Write in English, ${firstWrite + 1} of ${HELLO.length}`);
    await enter();
    expect(document.querySelector(".lesson__verdict-line")).toBeNull();

    // The first stages of the first world show the tiles at once.
    expect(screen.getByText("Use estas palavras, na ordem certa:")).toBeTruthy();
    const [a, b] = tileOrder(write.answer);
    const tiles = () => [...document.querySelectorAll<HTMLButtonElement>(".lesson-tile")];
    await act(async () => fireEvent.change(field(), { target: { value: " " + a! + "  " } }));
    await act(async () => tiles()[1]!.click());
    expect(field().value).toBe(`${a} ${b}`);
    expect(tiles()[1]!.disabled).toBe(true);
    await act(async () => screen.getByText("Limpar").click());
    expect(field().value).toBe("");
    expect(tiles().every((t) => !t.disabled)).toBe(true);

    await act(async () => fireEvent.change(field(), { target: { value: write.answer } }));
    await enter();
    expect(screen.getByText("Correct! +10 XP")).toBeTruthy();
  });

  it("hands a result with every answer right to the done callback", async () => {
    const { onDone } = await mount();
    for (let i = 0; i < HELLO.length; i++) {
      const e = HELLO[i]!;
      if (e.kind === "choice") {
        await answerChoice(i);
        continue;
      }
      await act(async () => fireEvent.change(field(), { target: { value: e.answer } }));
      await enter();
      await enter();
    }
    await act(async () => {});
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(onDone.mock.calls[0]![0]).toMatchObject({
      levelId: "w0-hello",
      stars: 3,
      correct: HELLO.length,
      total: HELLO.length,
      xp: HELLO.length * 10 + 20,
      next: { id: expect.any(String) },
    });
  });
});
