// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../api";
import { ListenButton } from "./index";

afterEach(cleanup);

/** A play the test finishes: it reports the first sound and ends or fails when told. */
function controlledPlay() {
  const plays: { onPlaying?: () => void; end: () => void; fail: (e: Error) => void }[] = [];
  const playSpeech = vi.fn(
    (_text: string, onPlaying?: () => void) =>
      new Promise<void>((end, fail) => plays.push({ onPlaying, end, fail })),
  );
  return { plays, speech: { playSpeech } };
}

describe("ListenButton", () => {
  it("goes idle, loading, playing and back to idle, clearing the error line on press", async () => {
    const { plays, speech } = controlledPlay();
    const onError = vi.fn();
    render(<ListenButton text="Good morning" voice="onyx" onError={onError} speech={speech} />);
    const button = screen.getByRole("button", { name: "Listen" });
    expect(button.dataset.state).toBe("idle");
    fireEvent.click(button);
    expect(button.dataset.state).toBe("loading");
    expect(onError).toHaveBeenCalledWith(null);
    expect(speech.playSpeech).toHaveBeenCalledWith(
      "Good morning",
      expect.any(Function),
      "onyx",
      undefined,
    );
    fireEvent.click(button); // ignored while not idle
    expect(speech.playSpeech).toHaveBeenCalledTimes(1);
    act(() => plays[0]!.onPlaying?.());
    expect(button.dataset.state).toBe("playing");
    fireEvent.click(button);
    expect(speech.playSpeech).toHaveBeenCalledTimes(1);
    await act(async () => plays[0]!.end());
    expect(button.dataset.state).toBe("idle");
  });

  it("takes an accessible name apart from its visible label", () => {
    const { speech } = controlledPlay();
    render(
      <ListenButton
        text="Hi"
        label="Slow"
        ariaLabel="Listen, slowly"
        onError={vi.fn()}
        speech={speech}
      />,
    );
    const button = screen.getByRole("button", { name: "Listen, slowly" });
    expect(button.textContent).toBe("Slow");
  });

  it("shows the worded failure and returns to idle", async () => {
    const { plays, speech } = controlledPlay();
    const onError = vi.fn();
    render(<ListenButton text="Hi" onError={onError} speech={speech} />);
    const button = screen.getByRole("button");
    fireEvent.click(button);
    await act(async () => plays[0]!.fail(new ApiError(503, "missing_key: SPEECH")));
    expect(button.dataset.state).toBe("idle");
    expect(onError).toHaveBeenLastCalledWith(
      "The voice is not ready on the server. Try again later.",
    );
  });
});
