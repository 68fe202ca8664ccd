import { describe, expect, it, vi } from "vitest";
import { transcribe, transcriberFor } from "./transcribe";
import type { Recording } from "../api";
import type { Clip } from "./microphone/wav";

const CLIP: Clip = { bytes: new Uint8Array([1, 2, 3]), mime: "audio/wav" };

function client(text: string) {
  const calls: { bytes: Recording["bytes"]; mime: string; prompt: string | undefined }[] = [];
  return {
    calls,
    listener: {
      transcribe: vi.fn((recording: Recording, prompt?: string) => {
        calls.push({ bytes: recording.bytes, mime: recording.mime ?? "", prompt });
        return Promise.resolve(text);
      }),
    },
  };
}

describe("transcribe", () => {
  it("sends the clip with no prompt for free speech, and trims the text", async () => {
    const api = client("  hello there \n");
    expect(await transcribe(CLIP, api)).toBe("hello there");
    expect(api.calls).toEqual([{ bytes: CLIP.bytes, mime: "audio/wav", prompt: undefined }]);
  });

  it("a transcriber for a sentence sends that sentence with every clip", async () => {
    const api = client("you are my friend");
    const listen = transcriberFor("You are my friend.", api);
    expect(await listen(CLIP)).toBe("you are my friend");
    expect(await listen(CLIP)).toBe("you are my friend");
    expect(api.calls.map((c) => c.prompt)).toEqual(["You are my friend.", "You are my friend."]);
  });

  it("passes a failure on", async () => {
    const api = {
      listener: {
        transcribe: () => Promise.reject(new Error("transcription: the listener is off")),
      },
    };
    await expect(transcriberFor("Hi.", api)(CLIP)).rejects.toThrow("the listener is off");
  });
});
