import { LEVEL_GAIN, MAX_RECORDING_MS, SILENCE_MS, VOICE_LEVEL } from "./constants";

/** The input level of an analyser's time-domain bytes: RMS around 128, times 4, at most 1. */
export function levelOf(bytes: Uint8Array): number {
  if (bytes.length === 0) return 0;
  let sum = 0;
  for (const b of bytes) {
    const v = (b - 128) / 128;
    sum += v * v;
  }
  return Math.min(1, Math.sqrt(sum / bytes.length) * LEVEL_GAIN);
}

/**
 * Decides, at each meter poll, when a recording stops by itself: at 30 s whatever holds, or once
 * voice was heard, the control is not held and 1.3 s have passed since the last voice.
 */
export class VoiceDetector {
  private readonly startedAt: number;
  private lastVoice: number;
  private voice = false;

  constructor(now: number) {
    this.startedAt = now;
    this.lastVoice = now;
  }

  get heard(): boolean {
    return this.voice;
  }

  /** True when the recording should stop and be sent now. */
  poll(level: number, now: number, holding: boolean): boolean {
    if (level >= VOICE_LEVEL) {
      this.voice = true;
      this.lastVoice = now;
    }
    if (now - this.startedAt >= MAX_RECORDING_MS) return true;
    return !holding && this.voice && now - this.lastVoice >= SILENCE_MS;
  }
}
