import { ApiError, defaultErrorText } from "./errors";
import type {
  CoachBody,
  CoachHelp,
  CoachInput,
  CoachReply,
  CoachReport,
  FeatureStatus,
  Recording,
  SpeechInput,
  SyncAnswer,
} from "./types";

type MaybePromise<T> = T | Promise<T>;
export type TokenSource =
  string | null | undefined | (() => MaybePromise<string | null | undefined>);
export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

export interface ApiClientOptions {
  /** The API base URL; trailing "/" characters are dropped. */
  url: string;
  /** The bearer token, or a function asked for it on every request; empty or none sends no authorisation. */
  token?: TokenSource;
  fetch?: FetchFunction;
}

/** The status used whenever the real one cannot be read. */
export const DEFAULT_STATUS: Readonly<FeatureStatus> = Object.freeze({
  speaker: false,
  listener: false,
  coach: false,
});

/** The body of the three coach calls: `travel` only for a desk with tickets, `learner` only when given. */
export function coachBody(input: CoachInput): CoachBody {
  const { topic } = input;
  const body: CoachBody = { topicId: topic.id, level: input.level, turns: input.turns, topic };
  if (topic.desk && topic.tickets) {
    body.travel = {
      kind: topic.desk.kind,
      from: topic.desk.from,
      options: topic.tickets.map((t) => t.id),
    };
  }
  if (input.learner !== undefined) body.learner = input.learner;
  return body;
}

/** Reads a status answer; anything that is not an object gives the default status. */
function readStatus(value: unknown): FeatureStatus {
  if (value === null || typeof value !== "object" || Array.isArray(value))
    return { ...DEFAULT_STATUS };
  const v = value as Record<string, unknown>;
  const status: FeatureStatus = {
    speaker: v.speaker === true,
    listener: v.listener === true,
    coach: v.coach === true,
  };
  if (typeof v.voices === "string") status.voices = v.voices;
  return status;
}

/**
 * The client of the application API: adds the bearer token, turns every non-success answer into an
 * ApiError with the server's text, and gives each endpoint's answer in the shape its caller reads.
 * No retries, no timeouts, no state beyond the configuration.
 */
export class ApiClient {
  readonly url: string;
  private readonly token: TokenSource;
  private readonly fetchFn: FetchFunction;

  constructor(options: ApiClientOptions) {
    this.url = options.url.replace(/\/+$/, "");
    this.token = options.token;
    this.fetchFn = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
  }

  /** Sends one request and gives its successful answer; fails with ApiError otherwise. */
  async request(path: string, init: RequestInit = {}): Promise<Response> {
    const token = typeof this.token === "function" ? await this.token() : this.token;
    const headers = new Headers();
    if (token) headers.set("Authorization", `Bearer ${token}`);
    // The request's own headers come after and win on a clash.
    new Headers(init.headers).forEach((value, name) => headers.set(name, value));
    const answer = await this.fetchFn(`${this.url}${path}`, { ...init, headers });
    if (answer.status < 200 || answer.status > 299) {
      throw new ApiError(answer.status, await errorText(answer));
    }
    return answer;
  }

  private async postJson(path: string, body: unknown): Promise<Response> {
    return this.request(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  }

  readonly speaker = {
    /** The synthesised audio (MP3) of one utterance. */
    speak: async (input: SpeechInput): Promise<Uint8Array> => {
      const body: SpeechInput = { text: input.text, voice: input.voice, style: input.style };
      if (input.land) body.land = input.land;
      const answer = await this.postJson("/v1/speech", body);
      return new Uint8Array(await answer.arrayBuffer());
    },
  };

  readonly listener = {
    /**
     * The text of a recording. `prompt` is the sentence the learner was asked to say, which the
     * server listens for; none for free speech.
     */
    transcribe: async (recording: Recording, prompt?: string): Promise<string> => {
      const query = prompt ? `?${new URLSearchParams({ prompt }).toString()}` : "";
      const answer = await this.request(`/v1/transcriptions${query}`, {
        method: "POST",
        headers: { "Content-Type": recording.mime || "audio/mp4" },
        body: recording.bytes as BodyInit,
      });
      const json = (await answer.json()) as { text?: unknown };
      return typeof json.text === "string" ? json.text : "";
    },
  };

  readonly data = {
    sync: async <Change = unknown>(
      cursor: unknown,
      changes: readonly Change[],
    ): Promise<SyncAnswer<Change>> => {
      const answer = await this.postJson("/v1/sync", { cursor, changes });
      return (await answer.json()) as SyncAnswer<Change>;
    },
    /** Deletes the learner's data on the server. */
    forget: async (): Promise<void> => {
      await this.request("/v1/me", { method: "DELETE" });
    },
  };

  readonly coach = {
    reply: async (input: CoachInput): Promise<CoachReply> =>
      (await (await this.postJson("/v1/coach/reply", coachBody(input))).json()) as CoachReply,
    help: async (input: CoachInput): Promise<CoachHelp> =>
      (await (await this.postJson("/v1/coach/help", coachBody(input))).json()) as CoachHelp,
    report: async (input: CoachInput): Promise<CoachReport> =>
      (await (await this.postJson("/v1/coach/report", coachBody(input))).json()) as CoachReport,
  };

  /** The feature status; never fails: any failure gives the default status. */
  async status(): Promise<FeatureStatus> {
    try {
      const answer = await this.request("/v1/status", { method: "GET" });
      return readStatus(await answer.json());
    } catch {
      return { ...DEFAULT_STATUS };
    }
  }
}

/** The `error` field of a JSON error body, or the default text; a body that is not JSON counts as none. */
async function errorText(answer: Response): Promise<string> {
  try {
    const body: unknown = JSON.parse(await answer.text());
    if (body !== null && typeof body === "object" && "error" in body) {
      const error = (body as { error: unknown }).error;
      if (typeof error === "string" && error !== "") return error;
    }
  } catch {
    // not JSON
  }
  return defaultErrorText(answer.status);
}
