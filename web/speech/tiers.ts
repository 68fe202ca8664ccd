import { bytesToBase64 } from "../db/bridge-bytes";
import { sha256Hex, type Ndb } from "../db";
import type { TovaluneShell } from "../shell";

/** A place that keeps audio by cache key. A get gives null on a miss. */
export interface SpeechTier {
  get(key: string): Promise<Uint8Array | null>;
  put(key: string, audio: Uint8Array): Promise<void>;
}

export const MEMORY_ENTRIES = 150;

/** The most recent utterances in memory, dropped in the order they were first put; reading never reorders. */
export class MemoryTier implements SpeechTier {
  private readonly entries = new Map<string, Uint8Array>();

  constructor(private readonly limit = MEMORY_ENTRIES) {}

  async get(key: string): Promise<Uint8Array | null> {
    return this.entries.get(key) ?? null;
  }

  async put(key: string, audio: Uint8Array): Promise<void> {
    if (!this.entries.has(key) && this.entries.size >= this.limit) {
      const first = this.entries.keys().next();
      if (!first.done) this.entries.delete(first.value);
    }
    // A Map keeps a present key's place when it is set again.
    this.entries.set(key, audio);
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  get size(): number {
    return this.entries.size;
  }
}

/** The shell's audio cache on disk: zero bytes back means a miss. */
export function nativeAudioTier(shell: Pick<TovaluneShell, "invoke">): SpeechTier {
  return {
    async get(key) {
      const reply = await shell.invoke("audio_cache_get", { key });
      if (!(reply instanceof ArrayBuffer))
        throw new Error("audio_cache_get: the reply is not bytes");
      return reply.byteLength === 0 ? null : new Uint8Array(reply);
    },
    async put(key, audio) {
      await shell.invoke("audio_cache_put", { key, audio: bytesToBase64(audio) });
    },
  };
}

/** The document collection of a plain web page's persistent tier. */
export const AUDIO_COLLECTION = "audio";

/**
 * Outside the shell: one "audio" document per utterance, named by the SHA-256 of its key, whose
 * `ref` points at the MP3 kept as a content-addressed blob. A document without `ref` is a miss.
 */
export function documentAudioTier(
  db: Pick<Ndb, "collection" | "putBlob" | "getBlob">,
  now: () => Date = () => new Date(),
): SpeechTier {
  const audio = db.collection(AUDIO_COLLECTION);
  const idOf = (key: string) => sha256Hex(new TextEncoder().encode(key));
  return {
    async get(key) {
      const doc = await audio.get(await idOf(key));
      if (!doc || doc.ref === undefined) return null;
      return db.getBlob(doc.ref);
    },
    async put(key, bytes) {
      const ref = await db.putBlob(bytes, "audio/mpeg");
      await audio.upsert({ _id: await idOf(key), ref, at: now().toISOString() });
    },
  };
}
