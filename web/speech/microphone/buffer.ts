import { MAX_KEPT_SECONDS, PRE_ROLL_SECONDS } from "./constants";

/**
 * The samples heard so far: while not recording only the last half second (the pre-roll, so the
 * first syllable is not cut), while recording up to the last 120 s.
 */
export class RecordingBuffer {
  private chunks: Float32Array[] = [];
  private kept = 0;
  private on = false;

  constructor(private readonly rate: number) {}

  get recording(): boolean {
    return this.on;
  }

  /** Samples held now. */
  get length(): number {
    return this.kept;
  }

  push(chunk: Float32Array): void {
    this.chunks.push(chunk);
    this.kept += chunk.length;
    const limit = Math.round(this.rate * (this.on ? MAX_KEPT_SECONDS : PRE_ROLL_SECONDS));
    // Whole chunks only: drop the oldest while what stays still covers the limit.
    while (this.chunks.length > 1 && this.kept - this.chunks[0]!.length >= limit) {
      this.kept -= this.chunks.shift()!.length;
    }
  }

  start(clearPreRoll: boolean): void {
    if (clearPreRoll) {
      this.chunks = [];
      this.kept = 0;
    }
    this.on = true;
  }

  /** All samples held, joined; the buffer is left empty and not recording. */
  stop(): Float32Array {
    const out = new Float32Array(this.kept);
    let at = 0;
    for (const chunk of this.chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    this.chunks = [];
    this.kept = 0;
    this.on = false;
    return out;
  }
}
