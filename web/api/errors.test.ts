import { describe, expect, it, vi } from "vitest";
import { ApiError, voiceErrorText } from "./index";

const UNREACHABLE = "Tovalune can not reach its server. Check your connection and try again.";
const NOT_READY = "The voice is not ready on the server. Try again later.";
const BUSY = "The voice is busy. Try again in a moment.";
const MIC =
  "Tovalune can not use the microphone. Allow it in System Settings, Privacy, Microphone.";

function denied(): Error {
  const e = new Error("The request is not allowed by the user agent");
  e.name = "NotAllowedError";
  return e;
}

describe("voiceErrorText", () => {
  it.each([
    ["a network failure", new TypeError("Load failed"), UNREACHABLE],
    ["unauthorized", new ApiError(401, "unauthorized"), UNREACHABLE],
    ["a missing key", new ApiError(503, "missing_key: SPEECH_KEY"), NOT_READY],
    ["openai 429", new ApiError(502, "openai 429: rate limited"), BUSY],
    ["deepgram 429", new ApiError(502, "deepgram 429"), BUSY],
    ["openai 500", new ApiError(502, "openai 500: boom"), NOT_READY],
    ["deepgram 401", new ApiError(502, "deepgram 401 bad key"), NOT_READY],
    ["a refused microphone (by name)", denied(), MIC],
    ["a permission text", new Error("Permission denied"), MIC],
    ["a plain string", "NotAllowedError", MIC],
    ["anything else", new Error("The audio did not play"), "The audio did not play"],
    ["a four-digit status is not an upstream status", new Error("openai 4290"), "openai 4290"],
    ["unauthorized inside other text", new Error("unauthorized client"), "unauthorized client"],
  ])("%s", (_what, error, shown) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(voiceErrorText(error)).toBe(shown);
  });

  it('writes upstream failures to the console with "voice: "', () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    voiceErrorText(new ApiError(502, "openai 429: slow down"));
    voiceErrorText(new ApiError(503, "missing_key: X"));
    expect(warn.mock.calls).toEqual([["voice: openai 429: slow down"]]);
  });
});
