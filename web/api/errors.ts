/** A non-success answer of the application API: its HTTP status and the server's own error text. */
export class ApiError extends Error {
  readonly status: number;

  constructor(status: number, message: string) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

/** The text used when an error answer carries no JSON `error` field. */
export function defaultErrorText(status: number): string {
  return `The server gave an error (${status})`;
}

const UNREACHABLE = "Tovalune can not reach its server. Check your connection and try again.";
const VOICE_NOT_READY = "The voice is not ready on the server. Try again later.";
const VOICE_BUSY = "The voice is busy. Try again in a moment.";
const NO_MICROPHONE =
  "Tovalune can not use the microphone. Allow it in System Settings, Privacy, Microphone.";

// "openai 429: …" or "deepgram 503 …": a failure of an upstream voice service, with its status.
const UPSTREAM = /^(?:openai|deepgram) (\d{3})(?!\d)/;

function textOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}

/**
 * The one sentence the learner sees for a failure of the speech, transcription, coach or microphone
 * services. Upstream voice failures are also written to the console.
 */
export function voiceErrorText(error: unknown): string {
  const text = textOf(error);
  // fetch reports a failed HTTP call (no connection, refused, DNS) as a TypeError.
  if (error instanceof TypeError || text === "unauthorized") return UNREACHABLE;
  if (text.startsWith("missing_key:")) return VOICE_NOT_READY;
  const upstream = UPSTREAM.exec(text);
  if (upstream) {
    console.warn(`voice: ${text}`);
    return upstream[1] === "429" ? VOICE_BUSY : VOICE_NOT_READY;
  }
  // A refused microphone is a DOMException named NotAllowedError, whose message may not say so.
  const name = error instanceof Error ? error.name : "";
  if (/NotAllowedError|Permission/.test(`${name} ${text}`)) return NO_MICROPHONE;
  return text;
}
