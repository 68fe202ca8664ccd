// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../api/errors";
import {
  giveVoiceConsent,
  withdrawVoiceConsent,
  type Clip,
  type OpenMicrophone,
} from "../../speech";
import { MicrophoneControl, NOT_HEARD, type MicState } from "./MicrophoneControl";

const CLIP: Clip = { bytes: new Uint8Array([1, 2, 3]), mime: "audio/wav" };

function fakeMic() {
  const mic = {
    level: 0,
    start: vi.fn<(clear: boolean) => void>(),
    stop: vi.fn(() => CLIP),
    close: vi.fn(),
  };
  return mic satisfies OpenMicrophone;
}

function mount(
  options: {
    open?: () => Promise<OpenMicrophone>;
    transcriber?: (clip: Clip) => Promise<string>;
    disabled?: boolean;
  } = {},
) {
  const mic = fakeMic();
  const onText = vi.fn();
  const onError = vi.fn();
  const states: MicState[] = [];
  const open = options.open ?? vi.fn(() => Promise.resolve(mic));
  const transcriber = options.transcriber ?? vi.fn(() => Promise.resolve("hello there"));
  const view = render(
    <MicrophoneControl
      onText={onText}
      onError={onError}
      onState={(s) => states.push(s)}
      open={open}
      transcriber={transcriber}
      touch={false}
      disabled={options.disabled}
    />,
  );
  return { mic, onText, onError, states, open, transcriber, view };
}

const flush = () => act(async () => {});
const space = (type: "keyDown" | "keyUp", target: Element | Document = document) =>
  act(() => {
    fireEvent[type](target, { key: " ", code: "Space" });
  });
const button = () => screen.getByRole("button", { name: /Start talking|Stop and send/ });

beforeEach(async () => {
  vi.useFakeTimers();
  await giveVoiceConsent();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the microphone control", () => {
  it("asks for consent first, then records from the next press", async () => {
    await withdrawVoiceConsent();
    const { open, mic } = mount();
    await act(async () => button().click());
    expect(screen.getByText("Your voice and AI")).toBeTruthy();
    expect(mic.start).not.toHaveBeenCalled();
    await act(async () => screen.getByText("I agree").click());
    expect(screen.queryByText("Your voice and AI")).toBeNull();
    await flush();
    expect(open).toHaveBeenCalledTimes(1); // opened ahead, now that consent is given
    vi.advanceTimersByTime(1000);
    await act(async () => button().click());
    expect(mic.start).toHaveBeenCalledWith(false);
    expect(screen.getByText("Recording. Release Space, or click Stop, to send")).toBeTruthy();
  });

  it("records while Space is held and hands over the transcript on release", async () => {
    const { mic, onText, states, transcriber } = mount();
    await flush();
    vi.advanceTimersByTime(1000);
    await space("keyDown");
    await flush();
    expect(states).toEqual(["starting", "recording"]);
    vi.advanceTimersByTime(3000); // a long pause while held does not stop it
    await flush();
    expect(states.at(-1)).toBe("recording");
    await space("keyUp");
    await flush();
    expect(transcriber).toHaveBeenCalledWith(CLIP);
    expect(onText).toHaveBeenCalledWith("hello there");
    expect(states).toEqual(["starting", "recording", "sending", "ready"]);
    expect(mic.close).not.toHaveBeenCalled(); // desktop keeps it open for the next answer
  });

  it("sends as soon as recording begins when Space is released while starting", async () => {
    let opened!: (mic: OpenMicrophone) => void;
    const mic = fakeMic();
    const { onText, states } = mount({ open: () => new Promise((done) => (opened = done)) });
    vi.advanceTimersByTime(1000);
    await space("keyDown");
    await space("keyUp");
    expect(states).toEqual(["starting"]);
    await act(async () => opened(mic));
    await flush();
    expect(states).toEqual(["starting", "recording", "sending", "ready"]);
    expect(onText).toHaveBeenCalledWith("hello there");
  });

  it("drops the pre-roll within 700 ms of being enabled", async () => {
    const { mic, view } = mount({ disabled: true });
    view.rerender(
      <MicrophoneControl
        onText={() => {}}
        onError={() => {}}
        open={() => Promise.resolve(mic)}
        touch={false}
      />,
    );
    await flush();
    vi.advanceTimersByTime(300);
    await act(async () => button().click());
    expect(mic.start).toHaveBeenCalledWith(true);
  });

  it.each([
    ["an empty transcript", () => Promise.resolve(""), NOT_HEARD],
    [
      "a busy speech-to-text service",
      () => Promise.reject(new ApiError(502, "deepgram 429: slow down")),
      "The voice is busy. Try again in a moment.",
    ],
  ])("shows %s and hands over no text", async (_, transcriber, message) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { onText, onError, states } = mount({ transcriber });
    vi.advanceTimersByTime(1000);
    await act(async () => button().click());
    await act(async () => button().click());
    await flush();
    expect(onText).not.toHaveBeenCalled();
    expect(onError).toHaveBeenLastCalledWith(message);
    expect(states.at(-1)).toBe("ready");
  });

  it("stops by itself 1.3 s after the voice ends, and at 30 s while held", async () => {
    const { mic, transcriber } = mount();
    vi.advanceTimersByTime(1000);
    await act(async () => button().click());
    mic.level = 0.3;
    await act(async () => vi.advanceTimersByTime(400));
    mic.level = 0;
    await act(async () => vi.advanceTimersByTime(1200));
    expect(transcriber).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(200));
    expect(transcriber).toHaveBeenCalledTimes(1);

    mic.level = 0.3;
    await space("keyDown");
    await act(async () => vi.advanceTimersByTime(29_900));
    expect(transcriber).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(200));
    expect(transcriber).toHaveBeenCalledTimes(2);
  });

  it("leaves Space alone in a text field", async () => {
    const { states } = mount();
    const input = document.createElement("input");
    document.body.append(input);
    await space("keyDown", input);
    expect(states).toEqual([]);
    input.remove();
  });

  it("shows a failure to open the microphone and stays ready", async () => {
    const refused = Object.assign(new Error("Permission denied"), { name: "NotAllowedError" });
    const { onError, states } = mount({ open: () => Promise.reject(refused) });
    vi.advanceTimersByTime(1000);
    await act(async () => button().click());
    await flush();
    expect(onError).toHaveBeenLastCalledWith(
      "Tovalune can not use the microphone. Allow it in System Settings, Privacy, Microphone.",
    );
    expect(states).toEqual(["starting", "ready"]);
  });
});
