import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SpeechInput } from "../api";
import {
  AUDIO_DID_NOT_PLAY,
  MemoryTier,
  createSpeechService,
  fillRequest,
  nativeAudioTier,
  speechKey,
  type SpeechAudio,
  type SpeechTier,
} from "./index";

/** A stand-in for the page's audio element: the test decides when it sounds, ends or fails. */
class FakeAudio extends EventTarget implements SpeechAudio {
  static made: FakeAudio[] = [];
  paused = true;
  refuse = false;
  constructor(readonly url: string) {
    super();
    FakeAudio.made.push(this);
  }
  override addEventListener(type: string, listener: () => void): void {
    super.addEventListener(type, listener);
  }
  async play(): Promise<void> {
    if (this.refuse) throw new Error("NotAllowedError");
    this.paused = false;
  }
  pause(): void {
    this.paused = true;
    this.dispatchEvent(new Event("pause"));
  }
  /** Nothing loaded until the test says so; sounding means its data is there. */
  readyState = 0;
  error: unknown = null;
  fire(type: "loadeddata" | "playing" | "ended" | "error"): void {
    if (type === "loadeddata" || type === "playing") this.readyState = 4;
    if (type === "error") this.error = new Error("MEDIA_ERR_DECODE");
    this.dispatchEvent(new Event(type));
  }
  hasSource = true;
  /** The media was let go: the source dropped, then a reload. */
  released = false;
  removeAttribute(name: "src"): void {
    if (name === "src") this.hasSource = false;
  }
  load(): void {
    this.released = !this.hasSource;
  }
}

/** A server whose answers the test releases one by one. */
function controlledServer() {
  const calls: {
    input: SpeechInput;
    resolve: (b: Uint8Array) => void;
    reject: (e: Error) => void;
  }[] = [];
  const synthesise = (input: SpeechInput) =>
    new Promise<Uint8Array>((resolve, reject) => calls.push({ input, resolve, reject }));
  return { calls, synthesise };
}

const tick = () => new Promise((done) => setTimeout(done, 0));
const bytes = (...b: number[]) => new Uint8Array(b);

/** A persistent tier over a plain Map, counting its calls. */
function mapTier(
  initial: [string, Uint8Array][] = [],
): SpeechTier & { store: Map<string, Uint8Array> } {
  const store = new Map(initial);
  return {
    store,
    get: vi.fn(async (key: string) => store.get(key) ?? null),
    put: vi.fn(async (key: string, audio: Uint8Array) => void store.set(key, audio)),
  };
}

beforeEach(() => {
  FakeAudio.made = [];
});

describe("MemoryTier", () => {
  it("drops the first key inserted at the 151st new key, even after that key was read", async () => {
    const memory = new MemoryTier();
    for (let i = 0; i < 150; i += 1) await memory.put(`k${i}`, bytes(i));
    expect(await memory.get("k0")).toEqual(bytes(0));
    await memory.put("k1", bytes(99)); // a present key keeps its place
    await memory.put("k150", bytes(150));
    expect(memory.size).toBe(150);
    expect(memory.has("k0")).toBe(false);
    expect(await memory.get("k1")).toEqual(bytes(99));
    await memory.put("k151", bytes(151));
    expect(memory.has("k1")).toBe(false);
    expect(memory.has("k2")).toBe(true);
  });
});

describe("speak", () => {
  it("joins a prefetch and a press of the same sentence into one server call", async () => {
    const server = controlledServer();
    const speech = createSpeechService({
      synthesise: server.synthesise,
      tiers: [new MemoryTier()],
    });
    speech.prefetchSpeech("Good  morning!");
    const pressed = speech.speak({ text: "Good morning!" });
    await tick();
    expect(server.calls).toHaveLength(1);
    expect(server.calls[0]!.input).toEqual(fillRequest({ text: "Good morning!" }));
    server.calls[0]!.resolve(bytes(7));
    expect(await pressed).toEqual(bytes(7));
    // Settled: the next ask is served from memory, still with no second call.
    expect(await speech.speak({ text: "Good morning!" })).toEqual(bytes(7));
    expect(server.calls).toHaveLength(1);
  });

  it("fills memory from a persistent hit and every tier from the server", async () => {
    const server = controlledServer();
    const memory = new MemoryTier();
    const key = (text: string) => speechKey(fillRequest({ text }));
    const disk = mapTier([[key("On disk"), bytes(1)]]);
    const speech = createSpeechService({ synthesise: server.synthesise, tiers: [memory, disk] });

    expect(await speech.speak({ text: "On disk" })).toEqual(bytes(1));
    expect(memory.has(key("On disk"))).toBe(true);

    const fresh = speech.speak({ text: "New one" });
    await tick();
    server.calls[0]!.resolve(bytes(2));
    expect(await fresh).toEqual(bytes(2));
    expect(memory.has(key("New one"))).toBe(true);
    expect(disk.store.get(key("New one"))).toEqual(bytes(2));
    expect(server.calls).toHaveLength(1);
  });

  it("counts a failing tier as a miss and ignores a failing put", async () => {
    const broken: SpeechTier = {
      get: async () => {
        throw new Error("audio_cache_get: broken");
      },
      put: async () => {
        throw new Error("audio_cache_put: disk full");
      },
    };
    const speech = createSpeechService({
      synthesise: async () => bytes(5),
      tiers: [new MemoryTier(), broken],
    });
    expect(await speech.speak({ text: "Hi" })).toEqual(bytes(5));
  });

  it("caches nothing when the server fails, and the next ask goes to the server again", async () => {
    const disk = mapTier();
    const synthesise = vi
      .fn<(input: SpeechInput) => Promise<Uint8Array>>()
      .mockRejectedValueOnce(new Error("missing_key: SPEECH"))
      .mockResolvedValueOnce(bytes(3));
    const speech = createSpeechService({ synthesise, tiers: [new MemoryTier(), disk] });
    await expect(speech.speak({ text: "Hi" })).rejects.toThrow("missing_key: SPEECH");
    expect(disk.put).not.toHaveBeenCalled();
    expect(await speech.speak({ text: "Hi" })).toEqual(bytes(3));
    expect(synthesise).toHaveBeenCalledTimes(2);
  });

  it("sends the land last set, and keys it only with a voices tag", async () => {
    const synthesise = vi.fn(async (_input: SpeechInput) => bytes(1));
    const speech = createSpeechService({ synthesise, tiers: [new MemoryTier()] });
    speech.setSpeechLand("w1");
    await speech.speak({ text: "Hello" });
    expect(synthesise.mock.calls[0]![0].land).toBe("w1");
    await speech.speak({ text: "Hello", land: "w2" }); // same key without a tag: from memory
    expect(synthesise).toHaveBeenCalledTimes(1);
    speech.setSpeechVoices("set-2");
    await speech.speak({ text: "Hello", land: "w1" });
    await speech.speak({ text: "Hello", land: "w2" });
    expect(synthesise).toHaveBeenCalledTimes(3);
  });

  it("learns the voices tag from the status, and keeps the model name when the status has none or fails", async () => {
    const disk = mapTier();
    const failing = createSpeechService({
      synthesise: async () => bytes(1),
      status: async () => ({ speaker: false, listener: false, coach: false }),
      tiers: [disk],
    });
    expect(await failing.learnVoices()).toEqual({ speaker: false, listener: false, coach: false });
    await failing.speak({ text: "Hi" });
    const throwing = createSpeechService({
      synthesise: async () => bytes(1),
      status: async () => {
        throw new Error("offline");
      },
      tiers: [disk],
    });
    expect(await throwing.learnVoices()).toEqual({ speaker: false, listener: false, coach: false });
    await throwing.speak({ text: "Hello" });
    const tagged = createSpeechService({
      synthesise: async () => bytes(1),
      status: async () => ({ speaker: true, listener: true, coach: true, voices: "v9" }),
      tiers: [disk],
    });
    await tagged.learnVoices();
    await tagged.speak({ text: "Hi" });
    expect([...disk.store.keys()].map((k) => k.split("\u0000")[0])).toEqual([
      "gpt-4o-mini-tts",
      "gpt-4o-mini-tts",
      "v9",
    ]);
  });
});

describe("playSpeech", () => {
  let created: string[];
  let revoked: string[];
  beforeEach(() => {
    created = [];
    revoked = [];
    let n = 0;
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => {
      const url = `blob:audio-${++n}`;
      created.push(url);
      return url;
    });
    vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  function service(synthesise: (input: SpeechInput) => Promise<Uint8Array>) {
    return createSpeechService({
      synthesise,
      tiers: [new MemoryTier()],
      createAudio: (u) => new FakeAudio(u),
    });
  }

  it("plays, calls onPlaying once, resolves on the end and releases the URL", async () => {
    const speech = service(async () => bytes(1, 2));
    const onPlaying = vi.fn();
    let done = false;
    const played = speech.playSpeech("Hello", onPlaying).then(() => (done = true));
    await tick();
    const audio = FakeAudio.made[0]!;
    expect(audio.url).toBe("blob:audio-1");
    expect(speech.isSpeaking()).toBe(true);
    audio.fire("playing");
    audio.fire("playing");
    expect(onPlaying).toHaveBeenCalledTimes(1);
    expect(done).toBe(false);
    audio.fire("ended");
    expect(audio.released).toBe(false);
    await played;
    expect(speech.isSpeaking()).toBe(false);
    expect(revoked).toEqual(["blob:audio-1"]);
    expect(audio.released).toBe(true);
  });

  it("sounds only the second of two quick plays", async () => {
    const server = controlledServer();
    const speech = service(server.synthesise);
    const first = speech.playSpeech("First");
    const second = speech.playSpeech("Second");
    await tick();
    server.calls[1]!.resolve(bytes(2));
    server.calls[0]!.resolve(bytes(1));
    await first;
    await tick();
    expect(FakeAudio.made.map((a) => a.paused)).toEqual([false]);
    expect(created).toHaveLength(1);
    FakeAudio.made[0]!.fire("ended");
    await second;
  });

  it("plays nothing after a stop pressed while the audio is loading", async () => {
    const server = controlledServer();
    const speech = service(server.synthesise);
    const played = speech.playSpeech("Hello");
    await tick();
    speech.stopSpeech();
    server.calls[0]!.resolve(bytes(1));
    await played;
    expect(FakeAudio.made).toHaveLength(0);
    expect(speech.isSpeaking()).toBe(false);
  });

  it.each([
    ["a stop", (speech: ReturnType<typeof service>) => speech.stopSpeech()],
    ["another play", (speech: ReturnType<typeof service>) => void speech.playSpeech("Other")],
  ])("reports nothing when %s overtook a play whose audio then failed", async (_what, overtake) => {
    const server = controlledServer();
    const speech = service(server.synthesise);
    const played = speech.playSpeech("Hello");
    await tick();
    overtake(speech);
    server.calls[0]!.reject(new Error("openai 500: boom"));
    await expect(played).resolves.toBeUndefined();
    expect(FakeAudio.made).toHaveLength(0);
  });

  it("a stop while sounding pauses the element and resolves the play", async () => {
    const speech = service(async () => bytes(1));
    const played = speech.playSpeech("Hello");
    await tick();
    FakeAudio.made[0]!.fire("playing");
    speech.stopSpeech();
    await played;
    expect(FakeAudio.made[0]!.paused).toBe(true);
    expect(revoked).toEqual(created);
    expect(FakeAudio.made[0]!.released).toBe(true);
  });

  it("lets go of media stopped before it loaded only once its data is there, or it failed", async () => {
    const speech = service(async () => bytes(1));
    for (const settle of ["loadeddata", "error"] as const) {
      const played = speech.playSpeech("Hello");
      await tick();
      const audio = FakeAudio.made.at(-1)!;
      speech.stopSpeech();
      await played;
      expect(audio.paused).toBe(true);
      expect(speech.isSpeaking()).toBe(false);
      // Tearing the player down while its stream is set up can freeze the page.
      expect(audio.released).toBe(false);
      expect(revoked).not.toContain(audio.url);
      audio.fire(settle);
      expect(audio.released).toBe(true);
      expect(revoked).toContain(audio.url);
      audio.fire(settle);
      expect(revoked.filter((u) => u === audio.url)).toHaveLength(1);
    }
  });

  it.each([
    ["an element error", (a: FakeAudio) => a.fire("error")],
    ["a refused play", (a: FakeAudio) => a.fire("loadeddata")],
  ])('rejects with "The audio did not play" on %s', async (what, after) => {
    const speech = createSpeechService({
      synthesise: async () => bytes(1),
      tiers: [new MemoryTier()],
      createAudio: (u) => {
        const audio = new FakeAudio(u);
        audio.refuse = what === "a refused play";
        return audio;
      },
    });
    const outcome = speech.playSpeech("Hello").catch((e: unknown) => e);
    await tick();
    after(FakeAudio.made[0]!);
    expect(await outcome).toEqual(new Error(AUDIO_DID_NOT_PLAY));
    expect(speech.isSpeaking()).toBe(false);
    expect(revoked).toEqual(created);
    expect(FakeAudio.made[0]!.released).toBe(true);
  });

  it("passes a server failure to the caller", async () => {
    const speech = service(async () => {
      throw new Error("openai 429: slow down");
    });
    await expect(speech.playSpeech("Hello")).rejects.toThrow("openai 429: slow down");
    expect(FakeAudio.made).toHaveLength(0);
  });
});

describe("nativeAudioTier", () => {
  it("asks the shell by key, reads zero bytes as a miss and puts Base64", async () => {
    const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => {
      if (command === "audio_cache_get")
        return args?.key === "hit" ? new Uint8Array([1, 2]).buffer : new ArrayBuffer(0);
      return null;
    });
    const tier = nativeAudioTier({ invoke });
    expect(await tier.get("hit")).toEqual(bytes(1, 2));
    expect(await tier.get("miss")).toBeNull();
    await tier.put("a\u0000b", bytes(0xfb, 0xff));
    expect(invoke).toHaveBeenLastCalledWith("audio_cache_put", { key: "a\u0000b", audio: "+/8=" });
  });
});
