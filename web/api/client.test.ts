import { describe, expect, it } from "vitest";
import { ApiClient, ApiError, coachBody, type CoachTopic, type FetchFunction } from "./index";

interface Sent {
  url: string;
  method: string;
  headers: Headers;
  body: unknown;
}

/** A fetch that records each request and answers with the given responses in turn. */
function recorder(...answers: (() => Response)[]) {
  const sent: Sent[] = [];
  const fetch: FetchFunction = async (url, init = {}) => {
    sent.push({
      url,
      method: init.method ?? "GET",
      headers: new Headers(init.headers),
      body: init.body,
    });
    const next = answers[Math.min(sent.length - 1, answers.length - 1)];
    return next ? next() : new Response("{}");
  };
  return { sent, fetch };
}

const json =
  (value: unknown, status = 200) =>
  () =>
    new Response(JSON.stringify(value), {
      status,
      headers: { "Content-Type": "application/json" },
    });

describe("requests", () => {
  it.each(["http://api.test", "http://api.test/", "http://api.test///"])(
    "base URL %s gives the same request URLs",
    async (url) => {
      const { sent, fetch } = recorder(json({ speaker: true, listener: true, coach: true }));
      const api = new ApiClient({ url, fetch });
      await api.status();
      await api.data.forget();
      expect(sent.map((s) => `${s.method} ${s.url}`)).toEqual([
        "GET http://api.test/v1/status",
        "DELETE http://api.test/v1/me",
      ]);
    },
  );

  it.each([
    { token: "abc", auth: "Bearer abc" },
    { token: () => "fn", auth: "Bearer fn" },
    { token: async () => "later", auth: "Bearer later" },
    { token: "", auth: null },
    { token: async () => null, auth: null },
    { token: undefined, auth: null },
  ])("token $token sends authorisation $auth", async ({ token, auth }) => {
    const { sent, fetch } = recorder(json({ cursor: 1, changes: [], more: false }));
    const api = new ApiClient({ url: "http://api.test", token, fetch });
    await api.data.sync(0, []);
    expect(sent[0]!.headers.get("Authorization")).toBe(auth);
  });

  it("asks a token function on every request", async () => {
    let n = 0;
    const { sent, fetch } = recorder(json({}));
    const api = new ApiClient({ url: "http://api.test", token: () => `t${++n}`, fetch });
    await api.data.forget();
    await api.data.forget();
    expect(sent.map((s) => s.headers.get("Authorization"))).toEqual(["Bearer t1", "Bearer t2"]);
  });

  it("lets the request's own headers win over the token", async () => {
    const { sent, fetch } = recorder(json({}));
    const api = new ApiClient({ url: "http://api.test", token: "abc", fetch });
    await api.request("/v1/me", { method: "DELETE", headers: { Authorization: "Other x" } });
    expect(sent[0]!.headers.get("Authorization")).toBe("Other x");
  });

  it("sends a speech request as JSON and gives the body as bytes; land only when set", async () => {
    const { sent, fetch } = recorder(() => new Response(new Uint8Array([1, 2, 3])));
    const api = new ApiClient({ url: "http://api.test", fetch });
    const audio = await api.speaker.speak({ text: "Hi", voice: "coral", style: "s" });
    await api.speaker.speak({ text: "Hi", voice: "coral", style: "s", land: "w1" });
    expect([...audio]).toEqual([1, 2, 3]);
    expect(sent[0]!.method).toBe("POST");
    expect(sent[0]!.url).toBe("http://api.test/v1/speech");
    expect(sent[0]!.headers.get("Content-Type")).toBe("application/json");
    expect(JSON.parse(sent[0]!.body as string)).toEqual({ text: "Hi", voice: "coral", style: "s" });
    expect(JSON.parse(sent[1]!.body as string)).toEqual({
      text: "Hi",
      voice: "coral",
      style: "s",
      land: "w1",
    });
  });

  it.each([
    { mime: undefined, sentAs: "audio/mp4" },
    { mime: "", sentAs: "audio/mp4" },
    { mime: "audio/webm;codecs=opus", sentAs: "audio/webm;codecs=opus" },
  ])(
    "a recording of type $mime is sent as $sentAs with its raw bytes",
    async ({ mime, sentAs }) => {
      const { sent, fetch } = recorder(json({ text: "hello there" }));
      const api = new ApiClient({ url: "http://api.test", fetch });
      const bytes = new Uint8Array([9, 8, 7]);
      const text = await api.listener.transcribe({ bytes, mime });
      expect(text).toBe("hello there");
      expect(sent[0]!.url).toBe("http://api.test/v1/transcriptions");
      expect(sent[0]!.headers.get("Content-Type")).toBe(sentAs);
      expect(sent[0]!.body).toBe(bytes);
    },
  );

  it.each([
    { prompt: "I'm from São Paulo & you?", query: "?prompt=I%27m+from+S%C3%A3o+Paulo+%26+you%3F" },
    { prompt: undefined, query: "" },
    { prompt: "", query: "" },
  ])("the expected sentence $prompt goes as the query's prompt", async ({ prompt, query }) => {
    const { sent, fetch } = recorder(json({ text: "hello" }));
    const api = new ApiClient({ url: "http://api.test", fetch });
    await api.listener.transcribe({ bytes: new Uint8Array([1]), mime: "audio/wav" }, prompt);
    expect(sent[0]!.url).toBe(`http://api.test/v1/transcriptions${query}`);
    expect(new URL(sent[0]!.url).searchParams.get("prompt") ?? "").toBe(prompt ?? "");
  });

  it("sends sync as {cursor, changes} and gives the answer", async () => {
    const answer = { cursor: "c2", changes: [{ _id: "a" }], more: true };
    const { sent, fetch } = recorder(json(answer));
    const api = new ApiClient({ url: "http://api.test", fetch });
    expect(await api.data.sync("c1", [{ _id: "b" }])).toEqual(answer);
    expect(JSON.parse(sent[0]!.body as string)).toEqual({ cursor: "c1", changes: [{ _id: "b" }] });
  });
});

describe("error answers", () => {
  it.each([
    {
      answer: json({ error: "missing_key: SPEECH" }, 503),
      status: 503,
      text: "missing_key: SPEECH",
    },
    { answer: json({ error: "unauthorized" }, 401), status: 401, text: "unauthorized" },
    {
      answer: () => new Response("<html><body>Bad Gateway</body></html>", { status: 502 }),
      status: 502,
      text: "The server gave an error (502)",
    },
    {
      answer: json({ message: "no error field" }, 500),
      status: 500,
      text: "The server gave an error (500)",
    },
    {
      answer: () => new Response("", { status: 404 }),
      status: 404,
      text: "The server gave an error (404)",
    },
    {
      answer: () => new Response(null, { status: 302 }),
      status: 302,
      text: "The server gave an error (302)",
    },
  ])("status $status gives ApiError '$text'", async ({ answer, status, text }) => {
    const { fetch } = recorder(answer);
    const api = new ApiClient({ url: "http://api.test", fetch });
    const failure = await api.speaker
      .speak({ text: "Hi", voice: "coral", style: "s" })
      .catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).status).toBe(status);
    expect((failure as ApiError).message).toBe(text);
  });

  it("passes a network failure through unchanged", async () => {
    const cause = new TypeError("fetch failed");
    const api = new ApiClient({
      url: "http://api.test",
      fetch: async () => {
        throw cause;
      },
    });
    await expect(api.data.forget()).rejects.toBe(cause);
  });
});

describe("status", () => {
  it("gives the server's flags and voices tag", async () => {
    const { fetch } = recorder(json({ speaker: true, listener: false, coach: true, voices: "v7" }));
    const api = new ApiClient({ url: "http://api.test", fetch });
    expect(await api.status()).toEqual({
      speaker: true,
      listener: false,
      coach: true,
      voices: "v7",
    });
  });

  const off = { speaker: false, listener: false, coach: false };
  it.each([
    [
      "a network failure",
      async () => {
        throw new TypeError("fetch failed");
      },
    ],
    ["an HTTP error", async () => json({ speaker: true, listener: true, coach: true }, 500)()],
    ["a body that is not JSON", async () => new Response("<html>")],
    ["JSON that is not an object", async () => new Response("[true]")],
  ] as [string, FetchFunction][])("%s gives the default status", async (_what, fetch) => {
    const api = new ApiClient({ url: "http://api.test", fetch });
    expect(await api.status()).toEqual(off);
  });
});

describe("coach bodies", () => {
  const turns = [{ role: "tutor" as const, text: "Hello!", at: "2025-01-01T10:00:00.000Z" }];
  const base: CoachTopic = { id: "cafe", level: "A2", title: "At the café" };
  const desk: CoachTopic = {
    id: "station",
    desk: { kind: "train", from: "London" },
    tickets: [{ id: "paris" }, { id: "york" }],
  };

  it.each([
    { name: "a topic without a desk", topic: base, travel: undefined },
    { name: "a desk without tickets", topic: { ...desk, tickets: undefined }, travel: undefined },
    {
      name: "a desk with tickets",
      topic: desk,
      travel: { kind: "train", from: "London", options: ["paris", "york"] },
    },
  ])("$name", ({ topic, travel }) => {
    const body = coachBody({ topic, level: "B1", turns });
    expect(body).toEqual({
      topicId: topic.id,
      level: "B1",
      turns,
      topic,
      ...(travel ? { travel } : {}),
    });
    expect("travel" in body).toBe(travel !== undefined);
    expect("learner" in body).toBe(false);
  });

  it("carries the learner when given, and posts to each coach path", async () => {
    const { sent, fetch } = recorder(json({ reply: "Hi", corrections: [], done: false }));
    const api = new ApiClient({ url: "http://api.test", fetch });
    const learner = { name: "Ana", country: "BR", age: "adult" as const, gender: "woman" as const };
    const input = { topic: base, level: "A2", turns, learner };
    expect(await api.coach.reply(input)).toEqual({ reply: "Hi", corrections: [], done: false });
    await api.coach.help(input);
    await api.coach.report(input);
    expect(sent.map((s) => s.url)).toEqual([
      "http://api.test/v1/coach/reply",
      "http://api.test/v1/coach/help",
      "http://api.test/v1/coach/report",
    ]);
    expect(JSON.parse(sent[2]!.body as string)).toEqual({
      topicId: "cafe",
      level: "A2",
      turns,
      topic: base,
      learner,
    });
  });
});
