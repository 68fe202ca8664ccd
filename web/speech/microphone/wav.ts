import { CLIP_RATE, MAX_CLIP_SECONDS } from "./constants";

/** A recording ready to send: a 16-bit mono WAV file. */
export interface Clip {
  bytes: Uint8Array;
  mime: "audio/wav";
}

/** Lowers the rate by averaging each block of input samples that maps to one output sample. */
export function downsample(input: Float32Array, from: number, to: number): Float32Array {
  if (to >= from) return input;
  const ratio = from / to;
  const out = new Float32Array(Math.floor(input.length / ratio));
  for (let i = 0; i < out.length; i++) {
    const start = Math.floor(i * ratio);
    const end = Math.min(input.length, Math.floor((i + 1) * ratio));
    let sum = 0;
    for (let j = start; j < end; j++) sum += input[j]!;
    out[i] = end > start ? sum / (end - start) : 0;
  }
  return out;
}

/** A PCM WAV file: 44-byte header, then signed 16-bit little-endian samples clamped to -1..1. */
export function encodeWav(samples: Float32Array, rate: number): Uint8Array {
  const bytes = new Uint8Array(44 + samples.length * 2);
  const view = new DataView(bytes.buffer);
  const text = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) view.setUint8(at + i, s.charCodeAt(i));
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + samples.length * 2, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, samples.length * 2, true);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]!));
    view.setInt16(44 + i * 2, Math.trunc(s < 0 ? s * 32768 : s * 32767), true);
  }
  return bytes;
}

/**
 * The clip of a recording made at `rate`: at most 16 kHz, mono WAV, and at most the server's
 * longest clip (its start is kept: the answer begins there).
 */
export function makeClip(samples: Float32Array, rate: number): Clip {
  const target = Math.min(rate, CLIP_RATE);
  const lowered = downsample(samples, rate, target);
  const kept = lowered.subarray(0, Math.floor(MAX_CLIP_SECONDS * target));
  return { bytes: encodeWav(kept, target), mime: "audio/wav" };
}
