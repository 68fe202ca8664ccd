/** Turning a recorded clip into text through the application API. */
import { ApiClient } from "../api";
import { appConfig } from "../shell";
import type { Clip } from "./microphone/wav";

type Transcriber = Pick<ApiClient, "listener">;

let installed: Transcriber | null = null;

/** Makes `client` the one `transcribe` uses (start-up's API client, with its token). */
export function installTranscriber(client: Transcriber): void {
  installed = client;
}

/**
 * The transcript of a clip; "" when nothing was understood. `prompt` is the sentence the learner
 * was asked to say (a speak exercise's, a practice sentence's), so the server listens for it;
 * talks give none. A failure rejects with the server's message (worded for the learner by
 * `voiceErrorText`).
 */
export async function transcribe(
  clip: Clip,
  client?: Transcriber,
  prompt?: string,
): Promise<string> {
  const api = client ?? (installed ??= new ApiClient({ url: appConfig().apiUrl }));
  const text = await api.listener.transcribe({ bytes: clip.bytes, mime: clip.mime }, prompt);
  return text.trim();
}

/** A transcriber that listens for one expected sentence (for the microphone's `transcriber`). */
export function transcriberFor(
  prompt: string,
  client?: Transcriber,
): (clip: Clip) => Promise<string> {
  return (clip) => transcribe(clip, client, prompt);
}
