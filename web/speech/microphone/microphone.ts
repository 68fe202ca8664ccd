/**
 * Opening the microphone through Web Audio at 48 kHz: the input with the platform's own echo,
 * noise and gain processing, RNNoise where it loads, an analyser for the level, and a tap that
 * copies every render block into the recording buffer.
 */
import rnnoisePlainUrl from "@sapphi-red/web-noise-suppressor/rnnoise.wasm?url";
import rnnoiseSimdUrl from "@sapphi-red/web-noise-suppressor/rnnoise_simd.wasm?url";
import rnnoiseWorkletUrl from "@sapphi-red/web-noise-suppressor/rnnoiseWorklet.js?url";
import { RecordingBuffer } from "./buffer";
import { ANALYSER_SIZE, CAPTURE_RATE } from "./constants";
import { levelOf } from "./voice";
import { makeClip, type Clip } from "./wav";

export interface OpenMicrophone {
  /** The input level now, 0 to 1. */
  readonly level: number;
  start(clearPreRoll: boolean): void;
  /** Ends the recording and gives its clip. */
  stop(): Clip;
  close(): void;
}

/** The audio contexts of the microphones open now (speech output asks before it takes the session). */
const openContexts = new Set<AudioContext>();

export function isMicrophoneOpen(): boolean {
  return openContexts.size > 0;
}

/** Resumes every open context that is not running (one made outside a gesture may start suspended). */
export function resumeMicrophones(): void {
  for (const context of openContexts) {
    if (context.state !== "running") void context.resume().catch(() => undefined);
  }
}

function setAudioSession(type: "play-and-record" | "playback"): void {
  const session = (navigator as { audioSession?: { type: string } }).audioSession;
  if (session) session.type = type;
}

/** A module of one SIMD instruction: it validates only where WebAssembly SIMD is supported. */
export const SIMD_TEST_MODULE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, 0x03,
  0x02, 0x01, 0x00, 0x0a, 0x0a, 0x01, 0x08, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0xfd, 0x62, 0x0b,
]);

export const NOISE_FILTER_FAILED =
  "mic: the noise filter did not load, the microphone goes on with no filter";

// Fetched once per page and shared by later openings; forgotten on failure so the next one retries.
let rnnoiseBytes: Promise<ArrayBuffer> | null = null;

function fetchRnnoise(): Promise<ArrayBuffer> {
  const simd = WebAssembly.validate(SIMD_TEST_MODULE);
  rnnoiseBytes ??= fetch(simd ? rnnoiseSimdUrl : rnnoisePlainUrl).then(async (answer) => {
    if (!answer.ok) throw new Error(`the noise filter answered ${answer.status}`);
    const bytes = await answer.arrayBuffer();
    await WebAssembly.compile(bytes); // proves the bytes usable before the worklet gets them
    return bytes;
  });
  return rnnoiseBytes;
}

interface Suppressor {
  node: AudioNode;
  destroy(): void;
}

/** The RNNoise node (mono, 480-sample frames inside), or null when it can not be loaded. */
async function loadSuppressor(context: AudioContext): Promise<Suppressor | null> {
  try {
    const bytes = await fetchRnnoise();
    await context.audioWorklet.addModule(rnnoiseWorkletUrl);
    const { RnnoiseWorkletNode } = await import("@sapphi-red/web-noise-suppressor");
    const node = new RnnoiseWorkletNode(context, { maxChannels: 1, wasmBinary: bytes });
    return { node, destroy: () => node.destroy() };
  } catch (error) {
    rnnoiseBytes = null;
    console.warn(NOISE_FILTER_FAILED, error);
    return null;
  }
}

const TAP_SOURCE = `
class TovaluneTap extends AudioWorkletProcessor {
  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (channel) this.port.postMessage(channel.slice(0));
    return true;
  }
}
registerProcessor("tovalune-tap", TovaluneTap);
`;

/** The node that hands every block of channel 0 to `push`: a worklet, else a script processor. */
async function createTap(
  context: AudioContext,
  push: (block: Float32Array) => void,
): Promise<AudioNode> {
  try {
    const url = URL.createObjectURL(new Blob([TAP_SOURCE], { type: "text/javascript" }));
    try {
      await context.audioWorklet.addModule(url);
    } finally {
      URL.revokeObjectURL(url);
    }
    const tap = new AudioWorkletNode(context, "tovalune-tap");
    tap.port.onmessage = (e: MessageEvent<Float32Array>) => push(e.data);
    return tap;
  } catch {
    const processor = context.createScriptProcessor(4096, 1, 1);
    processor.onaudioprocess = (e) => push(new Float32Array(e.inputBuffer.getChannelData(0)));
    return processor;
  }
}

/** Stops a tap's handler, which holds the recording buffer, and closes its port. */
function dropTap(tap: AudioNode): void {
  const processor = tap as Partial<ScriptProcessorNode>;
  if ("onaudioprocess" in processor) processor.onaudioprocess = null;
  const port = (tap as Partial<AudioWorkletNode>).port;
  if (port) {
    port.onmessage = null;
    port.close();
  }
}

/** Opens the microphone; rejects when access is refused or there is no input. */
export async function openMicrophone(): Promise<OpenMicrophone> {
  setAudioSession("play-and-record");
  let stream: MediaStream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
    });
  } catch (error) {
    if (openContexts.size === 0) setAudioSession("playback");
    throw error;
  }
  const context = new AudioContext({ sampleRate: CAPTURE_RATE });
  openContexts.add(context);
  let suppressor: Suppressor | null = null;
  // Every node made, so that closing takes the whole graph apart and no handler keeps the buffer.
  const nodes: AudioNode[] = [];
  let tap: AudioNode | undefined;
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    suppressor?.destroy();
    for (const node of nodes) node.disconnect();
    if (tap) dropTap(tap);
    openContexts.delete(context);
    for (const track of stream.getTracks()) track.stop();
    void context.close().catch(() => undefined);
    if (openContexts.size === 0) setAudioSession("playback");
  };
  try {
    const source = context.createMediaStreamSource(stream);
    nodes.push(source);
    const buffer = new RecordingBuffer(context.sampleRate);
    suppressor = await loadSuppressor(context);
    if (suppressor) nodes.push(suppressor.node);
    const signal: AudioNode = suppressor ? suppressor.node : source;
    if (suppressor) source.connect(suppressor.node);
    const analyser = context.createAnalyser();
    nodes.push(analyser);
    analyser.fftSize = ANALYSER_SIZE;
    signal.connect(analyser);
    const sink = context.createGain();
    nodes.push(sink);
    sink.gain.value = 0;
    sink.connect(context.destination);
    tap = await createTap(context, (block) => buffer.push(block));
    nodes.push(tap);
    signal.connect(tap);
    tap.connect(sink);
    const bytes = new Uint8Array(ANALYSER_SIZE);
    return {
      get level() {
        analyser.getByteTimeDomainData(bytes);
        return levelOf(bytes);
      },
      start: (clearPreRoll) => buffer.start(clearPreRoll),
      stop: () => makeClip(buffer.stop(), context.sampleRate),
      close,
    };
  } catch (error) {
    close();
    throw error;
  }
}
