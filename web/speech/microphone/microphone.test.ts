import { describe, expect, it } from "vitest";
import { MAX_CLIP_SECONDS, MAX_RECORDING_MS, PRE_ROLL_SECONDS } from "./constants";
import { RecordingBuffer } from "./buffer";
import { VoiceDetector, levelOf } from "./voice";
import { downsample, encodeWav, makeClip } from "./wav";

const RATE = 48_000;
const block = (n: number, value = 0) => new Float32Array(n).fill(value);

describe("the recording buffer", () => {
  it("keeps only the last half second before recording, in whole chunks", () => {
    const buffer = new RecordingBuffer(RATE);
    for (let i = 0; i < 375; i++) buffer.push(block(128, i)); // one second of render blocks
    expect(buffer.length).toBeGreaterThanOrEqual(24_000);
    expect(buffer.length).toBeLessThan(24_000 + 128);
    const preRoll = buffer.length;
    buffer.start(false);
    buffer.push(block(128, 999));
    const samples = buffer.stop();
    expect(samples.length).toBe(preRoll + 128);
    expect(buffer.length).toBe(0);
    // The pre-roll comes first, oldest block first, then what was recorded.
    expect(samples[0]).toBe(375 - preRoll / 128);
    expect(samples[samples.length - 1]).toBe(999);
    expect(buffer.recording).toBe(false);
  });

  it("drops the pre-roll when asked and keeps at most 120 s while recording", () => {
    const buffer = new RecordingBuffer(RATE);
    buffer.push(block(RATE / 2, 1));
    buffer.start(true);
    expect(buffer.length).toBe(0);
    for (let i = 0; i < 125; i++) buffer.push(block(RATE, i));
    expect(buffer.length).toBe(120 * RATE);
    const samples = buffer.stop();
    expect(samples[0]).toBe(5);
    expect(samples[samples.length - 1]).toBe(124);
  });
});

describe("making the clip", () => {
  it("downsamples by averaging blocks", () => {
    expect([...downsample(Float32Array.from([0, 1, 2, 3, 4, 5, 6]), 48_000, 16_000)]).toEqual([
      1, 4,
    ]);
    // 44.1 kHz to 16 kHz: a ratio of 2.75625, so blocks of 2 or 3 samples, floor(11 / ratio) of them.
    const out = downsample(Float32Array.from([1, 1, 3, 3, 3, 5, 5, 5, 7, 7, 7]), 44_100, 16_000);
    expect(out.length).toBe(3);
    [1, 3, 5].forEach((mean, i) => expect(out[i]).toBeCloseTo(mean, 5));
    const same = Float32Array.from([0.5]);
    expect(downsample(same, 16_000, 16_000)).toBe(same);
  });

  it("turns 48,000 samples at 48 kHz into a 32,044-byte WAV at 16 kHz", () => {
    const clip = makeClip(block(48_000, 0.25), RATE);
    expect(clip.mime).toBe("audio/wav");
    expect(clip.bytes.length).toBe(32_044);
    const view = new DataView(clip.bytes.buffer);
    const text = (at: number) => String.fromCharCode(...clip.bytes.slice(at, at + 4));
    expect([text(0), text(8), text(12), text(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect(view.getUint32(4, true)).toBe(36 + 32_000);
    expect(view.getUint32(16, true)).toBe(16);
    expect([view.getUint16(20, true), view.getUint16(22, true)]).toEqual([1, 1]);
    expect(view.getUint32(24, true)).toBe(16_000);
    expect(view.getUint32(28, true)).toBe(32_000);
    expect([view.getUint16(32, true), view.getUint16(34, true)]).toEqual([2, 16]);
    expect(view.getUint32(40, true)).toBe(32_000);
    expect(view.getInt16(44, true)).toBe(8191);
  });

  it("keeps the longest recording whole and cuts a longer one at the server's limit, from its start", () => {
    // The server takes 32 s of 16 kHz audio plus 4096 bytes (server/src/http/app_server.h).
    const serverLimit = 32 * 16_000 * 2 + 4096;
    const longest = PRE_ROLL_SECONDS + MAX_RECORDING_MS / 1000;
    const whole = makeClip(block(Math.round(longest * RATE), 0.25), RATE);
    expect(whole.bytes.length).toBe(44 + Math.round(longest * 16_000) * 2);
    expect(whole.bytes.length).toBeLessThanOrEqual(serverLimit);

    const samples = new Float32Array(40 * RATE);
    samples.fill(0.5, 0, 3 * RATE); // the start is loud, the rest silent
    const cut = makeClip(samples, RATE);
    expect(cut.bytes.length).toBe(44 + MAX_CLIP_SECONDS * 16_000 * 2);
    expect(cut.bytes.length).toBeLessThanOrEqual(serverLimit);
    expect(new DataView(cut.bytes.buffer).getInt16(44, true)).toBe(16383);
  });

  it("clamps samples and scales negatives by 32,768, the rest by 32,767, toward zero", () => {
    const wav = encodeWav(Float32Array.from([-2, -1, -0.5, -0.00002, 0, 0.5, 1, 3]), 8000);
    const view = new DataView(wav.buffer);
    const got = Array.from({ length: 8 }, (_, i) => view.getInt16(44 + 2 * i, true));
    expect(got).toEqual([-32768, -32768, -16384, 0, 0, 16383, 32767, 32767]);
    expect(view.getUint32(24, true)).toBe(8000);
  });
});

describe("the level", () => {
  it.each([
    [128, 0],
    [144, 0.5],
    [160, 1],
    [255, 1],
  ])("of bytes all %i is %d", (byte, level) => {
    expect(levelOf(new Uint8Array(512).fill(byte))).toBeCloseTo(level, 6);
  });
});

describe("voice detection", () => {
  // Polls every 80 ms: [time, level, holding] rows; the detector says when to stop.
  function firstStop(rows: (t: number) => { level: number; holding: boolean }): number | null {
    const detector = new VoiceDetector(0);
    for (let t = 80; t <= 40_000; t += 80) {
      const { level, holding } = rows(t);
      if (detector.poll(level, t, holding)) return t;
    }
    return null;
  }

  it("stops 1.3 s after the last voice once the control is let go", () => {
    const stop = firstStop((t) => ({ level: t <= 1000 ? 0.2 : 0.01, holding: false }));
    expect(stop).toBe(1040 + 1280);
  });

  it("goes on through a long pause while Space is held, and stops on release", () => {
    const stop = firstStop((t) => ({ level: t <= 1000 ? 0.2 : 0, holding: t < 6000 }));
    expect(stop).toBe(6000);
  });

  it("stops at 30 s even while held, and never earlier without voice", () => {
    expect(firstStop(() => ({ level: 0.3, holding: true }))).toBe(30_000);
    expect(firstStop(() => ({ level: 0.05, holding: false }))).toBe(30_000);
  });
});
