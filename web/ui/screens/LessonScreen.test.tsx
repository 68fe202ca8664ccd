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

/**
 * Enter as the browser delivers it: to the focused element (the page when none), and a button
 * that receives it unhandled presses itself.
 */
const enter = () =>
  act(async () => {
    const target = document.activeElement ?? document.body;
    const handled = !fireEvent.keyDown(target, { key: "Enter" });
    if (!handled && target instanceof HTMLButtonElement && !target.disabled) target.click();
  });
/** Leaves the focus on no control, as a click on the page's background does. */
const blur = () => act(async () => (document.activeElement as HTMLElement | null)?.blur());
const step = () => document.querySelector(".lesson__step")?.textContent;
const verdict = () => document.querySelector(".lesson__verdict-line")?.textContent ?? null;
const live = () => document.querySelector('[role="status"][data-live="verdict"]')?.textContent;
const field = () => screen.getByLabelText("Write it in English") as HTMLInputElement;
const focused = () => document.activeElement;

/** Answers the current choice exercise with a click on an option, Enter from the page, and Enter on Continue. */
async function answerChoice(index: number, right = true) {
  const e = HELLO[index]!;
  if (e.kind !== "choice") throw new Error(`exercise ${index} is not a choice`);
  const pick = right ? e.answer : e.options.find((o) => o !== e.answer)!;
  await act(async () => screen.getByRole("button", { name: pick }).click());
  await blur();
  await enter();
  expect(verdict()).toBe(right ? "Correct! +10 XP" : `The answer is "${e.answer}"`);
  expect(focused()?.textContent).toBe("Continue");
  await enter();
}

afterEach(cleanup);

describe("the lesson screen", () => {
  it("judges a choice with Enter from the page once an option is picked, and moves on with Enter", async () => {
    await mount();
    expect(step()).toBe(`Choose the right word, 1 of ${HELLO.length}`);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Hello!");
    expect(screen.getByText("5 hearts")).toBeTruthy();
    await blur();
    await enter();
    expect(verdict()).toBeNull();
    expect(screen.getByRole("button", { name: "Check" }).hasAttribute("disabled")).toBe(true);
    const first = HELLO[0]!;
    if (first.kind !== "choice") throw new Error("the level opens with a choice");
    const [wrong, other] = first.options.filter((o) => o !== first.answer);
    const option = screen.getByRole("button", { name: wrong! });
    await act(async () => option.focus());
    await enter();
    expect(document.querySelector(".lesson-choice__gap")?.textContent).toBe(wrong);
    // Enter on another focused option picks it; it does not judge the first pick.
    await act(async () => screen.getByRole("button", { name: other! }).focus());
    await enter();
    expect(document.querySelector(".lesson-choice__gap")?.textContent).toBe(other);
    expect(verdict()).toBeNull();
    expect(live()).toBe("");

    await act(async () => screen.getByRole("button", { name: "Check" }).focus());
    await enter();
    expect(verdict()).toBe(`The answer is "${first.answer}"`);
    expect(live()).toBe(`The answer is "${first.answer}"`);
    expect(screen.getByText("4 hearts")).toBeTruthy();
    // The Check button is gone; the focus waits on Continue, and Enter there moves on.
    expect(focused()?.textContent).toBe("Continue");
    await enter();
    expect(step()).toBe(`Choose the right word, 2 of ${HELLO.length}`);
    expect(live()).toBe("");
    const second = HELLO[1]!;
    if (second.kind !== "choice") throw new Error("the second exercise is a choice");
    expect(focused()?.textContent).toBe(second.options[0]);
  });

  it("presses a focused tile or button with Enter, and checks from the answer field", async () => {
    const { onClose } = await mount();
    const firstWrite = HELLO.findIndex((e) => e.kind === "write");
    for (let i = 0; i < firstWrite; i++) await answerChoice(i);
    const write = HELLO[firstWrite]!;
    expect(step()).toBe(`Write in English, ${firstWrite + 1} of ${HELLO.length}`);
    expect(focused()).toBe(field());
    await enter();
    expect(verdict()).toBeNull();

    // The first stages of the first world show the tiles at once.
    expect(screen.getByText("Use estas palavras, na ordem certa:")).toBeTruthy();
    const words = tileOrder(write.answer);
    const tiles = () => [...document.querySelectorAll<HTMLButtonElement>(".lesson-tile")];
    await act(async () => tiles()[0]!.focus());
    await enter();
    expect(field().value).toBe(words[0]);
    expect(verdict()).toBeNull();
    // The used tile is disabled; the focus moves on to the next one, and Enter adds that word.
    expect(tiles()[0]!.disabled).toBe(true);
    expect(focused()).toBe(tiles()[1]);
    await enter();
    expect(field().value).toBe(`${words[0]} ${words[1]}`);
    expect(verdict()).toBeNull();
    expect(screen.getByText("5 hearts")).toBeTruthy();

    await act(async () => screen.getByText("Limpar").focus());
    await enter();
    expect(field().value).toBe("");
    expect(tiles().every((t) => !t.disabled)).toBe(true);
    expect(focused()).toBe(tiles()[0]);

    await act(async () => fireEvent.change(field(), { target: { value: write.answer } }));
    // With a check possible, Enter on the close button still closes, and checks nothing.
    await act(async () => screen.getByRole("button", { name: "Close lesson" }).focus());
    await enter();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(verdict()).toBeNull();

    await act(async () => field().focus());
    await enter();
    expect(verdict()).toBe("Correct! +10 XP");
    expect(live()).toBe("Correct! +10 XP");
  });

  it("counts hearts in the singular and the plural", async () => {
    await mount();
    for (let i = 0; i < 3; i++) await answerChoice(i, false);
    expect(screen.getByText("2 hearts")).toBeTruthy();
    await act(async () => fireEvent.change(field(), { target: { value: "nothing like it" } }));
    await enter();
    await enter();
    expect(screen.getByText("1 heart")).toBeTruthy();
    await answerChoice(4, false);
    expect(screen.getByText("0 hearts")).toBeTruthy();
  });

  it("marks the Portuguese texts as Brazilian Portuguese and leaves the English ones", async () => {
    await mount();
    const firstWrite = HELLO.findIndex((e) => e.kind === "write");
    for (let i = 0; i < firstWrite; i++) await answerChoice(i);
    const write = HELLO[firstWrite]!;
    if (write.kind !== "write") throw new Error("not a write exercise");
    expect(screen.getByText(write.sentence).getAttribute("lang")).toBe("pt-BR");
    const label = screen.getByText("Use estas palavras, na ordem certa:");
    expect(label.closest("[lang]")?.getAttribute("lang")).toBe("pt-BR");
    expect(document.querySelector(".lesson-tile")?.getAttribute("lang")).toBe("en");
    // The live hint of a hint world speaks Portuguese too.
    expect(document.querySelector(".lesson__live-hint")?.getAttribute("lang")).toBe("pt-BR");
    await act(async () => fireEvent.change(field(), { target: { value: write.answer } }));
    await enter();
    expect(screen.getByText(write.explain).getAttribute("lang")).toBe("pt-BR");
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
