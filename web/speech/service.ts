import type { FeatureStatus, SpeechInput } from "../api";
import { DEFAULT_STATUS } from "../api";
import { fillRequest, speechKey, type SpeechRequest } from "./key";
import type { SpeechTier } from "./tiers";

export const AUDIO_DID_NOT_PLAY = "The audio did not play";

/** What the service needs of an audio element. */
export interface SpeechAudio {
  addEventListener(
    type: "ended" | "pause" | "playing" | "error" | "loadeddata",
    listener: () => void,
    options?: { once?: boolean },
  ): void;
  play(): Promise<void>;
  pause(): void;
  /** With `load`, lets go of the played media, so a finished element holds no decoded audio. */
  removeAttribute?(name: "src"): void;
  load?(): void;
  /** How far the media has loaded (HTMLMediaElement's `readyState`). */
  readyState?: number;
  /** Set once the media failed. */
  error?: unknown;
}

/** `HTMLMediaElement.HAVE_CURRENT_DATA`: the player has set its stream up and holds data. */
const HAVE_CURRENT_DATA = 2;

/**
 * Lets go of a finished element's media and its object URL. WebKit's player can freeze the page
 * for good when its pipeline is torn down while the stream is still being set up (the learner
 * skips as a sentence starts), so an element that holds no data yet is let go once it does, or
 * once it fails.
 */
function release(element: SpeechAudio, url: string): void {
  const drop = () => {
    element.removeAttribute?.("src");
    element.load?.();
    URL.revokeObjectURL(url);
  };
  if (element.error || (element.readyState ?? HAVE_CURRENT_DATA) >= HAVE_CURRENT_DATA) {
    drop();
    return;
  }
  let dropped = false;
  const once = () => {
    if (dropped) return;
    dropped = true;
    drop();
  };
  element.addEventListener("loadeddata", once, { once: true });
  element.addEventListener("error", once, { once: true });
}

export interface SpeechServiceOptions {
  /** Synthesises one utterance on the server (the API client's `speaker.speak`). */
  synthesise: (input: SpeechInput) => Promise<Uint8Array>;
  /** The server's feature status (the API client's `status`, which never fails). */
  status?: () => Promise<FeatureStatus>;
  /** The cache tiers in the order they are asked, memory first. */
  tiers: readonly SpeechTier[];
  /** Makes the element that plays an object URL. */
  createAudio?: (url: string) => SpeechAudio;
  /** True while the microphone is open; playback then leaves the audio session alone. */
  microphoneOpen?: () => boolean;
}

export interface SpeechService {
  speak(request: SpeechRequest): Promise<Uint8Array>;
  prefetchSpeech(text: string, voice?: string, style?: string): void;
  playSpeech(text: string, onPlaying?: () => void, voice?: string, style?: string): Promise<void>;
  stopSpeech(): void;
  isSpeaking(): boolean;
  setSpeechLand(land: string | undefined): void;
  /** Sets the server's voice-set tag that keys are made with (none: the model name). */
  setSpeechVoices(voices: string | undefined): void;
  status(): Promise<FeatureStatus>;
  /** Asks the status once and keeps its voices tag; never fails. */
  learnVoices(): Promise<FeatureStatus>;
}

interface Playing {
  audio: SpeechAudio;
  finish: () => void;
}

function defaultAudio(url: string): SpeechAudio {
  return new Audio(url);
}

/** Plain playback for the page's audio session, where the web view offers one. */
function usePlaybackSession(): void {
  const session = (globalThis.navigator as { audioSession?: { type: string } } | undefined)
    ?.audioSession;
  if (session) session.type = "playback";
}

/**
 * The speech service: one request per cache key at a time, the tiers asked in order and filled from
 * the server, and one utterance playing at a time.
 */
export function createSpeechService(options: SpeechServiceOptions): SpeechService {
  const createAudio = options.createAudio ?? defaultAudio;
  const microphoneOpen = options.microphoneOpen ?? (() => false);
  const inFlight = new Map<string, Promise<Uint8Array>>();
  let land: string | undefined;
  let voices: string | undefined;
  let playCounter = 0;
  let current: Playing | null = null;

  async function lookUp(input: SpeechInput, key: string): Promise<Uint8Array> {
    const first = options.tiers[0];
    for (const [index, tier] of options.tiers.entries()) {
      let audio: Uint8Array | null = null;
      try {
        audio = await tier.get(key);
      } catch {
        // a failing tier is a miss
      }
      if (audio) {
        // What a later tier held is put into memory before it is given.
        if (index > 0 && first) await first.put(key, audio).catch(() => {});
        return audio;
      }
    }
    const audio = await options.synthesise(input);
    // Every tier at once; a failing put is ignored.
    await Promise.allSettled(options.tiers.map((tier) => tier.put(key, audio)));
    return audio;
  }

  function speak(request: SpeechRequest): Promise<Uint8Array> {
    // Every request carries the land last set unless it names its own.
    const input = fillRequest({ ...request, land: request.land ?? land });
    const key = speechKey(input, voices);
    const pending = inFlight.get(key);
    if (pending) return pending;
    const result = lookUp(input, key).finally(() => inFlight.delete(key));
    inFlight.set(key, result);
    return result;
  }

  function stopSpeech(): void {
    playCounter += 1;
    const playing = current;
    current = null;
    if (playing) {
      playing.audio.pause();
      playing.finish();
    }
  }

  async function playSpeech(
    text: string,
    onPlaying?: () => void,
    voice?: string,
    style?: string,
  ): Promise<void> {
    stopSpeech();
    const mine = playCounter;
    let audio: Uint8Array;
    try {
      audio = await speak({ text, voice, style, land });
    } catch (error) {
      // An overtaken play reports nothing, not even its failure.
      if (playCounter !== mine) return;
      throw error;
    }
    // Overtaken by another play or a stop while the audio was on its way.
    if (playCounter !== mine) return;
    const url = URL.createObjectURL(new Blob([audio as BlobPart], { type: "audio/mpeg" }));
    let playing: Playing | null = null;
    let element: SpeechAudio | undefined;
    try {
      await new Promise<void>((resolve, reject) => {
        element = createAudio(url);
        playing = { audio: element, finish: resolve };
        current = playing;
        if (!microphoneOpen()) usePlaybackSession();
        let sounded = false;
        element.addEventListener("playing", () => {
          if (sounded) return;
          sounded = true;
          onPlaying?.();
        });
        element.addEventListener("ended", () => resolve());
        element.addEventListener("pause", () => resolve());
        element.addEventListener("error", () => reject(new Error(AUDIO_DID_NOT_PLAY)));
        element.play().catch(() => reject(new Error(AUDIO_DID_NOT_PLAY)));
      });
    } finally {
      // WebKit keeps a finished element's media until its source is dropped and it is reloaded.
      if (element) release(element, url);
      else URL.revokeObjectURL(url);
      if (current === playing) current = null;
    }
  }

  return {
    speak,
    prefetchSpeech(text, voice, style) {
      speak({ text, voice, style, land }).catch(() => {});
    },
    playSpeech,
    stopSpeech,
    isSpeaking: () => current !== null,
    setSpeechLand(value) {
      land = value || undefined;
    },
    setSpeechVoices(value) {
      voices = value || undefined;
    },
    status: () => (options.status ? options.status() : Promise.resolve({ ...DEFAULT_STATUS })),
    async learnVoices() {
      let status: FeatureStatus;
      try {
        status = options.status ? await options.status() : { ...DEFAULT_STATUS };
      } catch {
        status = { ...DEFAULT_STATUS };
      }
      voices = status.voices || undefined;
      return status;
    },
  };
}
