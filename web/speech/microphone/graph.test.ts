import { afterEach, describe, expect, it, vi } from "vitest";
import { isMicrophoneOpen, openMicrophone } from "./microphone";

// A stand-in for Web Audio that records how its graph is built and taken apart.
class FakeNode {
  connected = new Set<FakeNode>();
  connect(to: FakeNode): FakeNode {
    this.connected.add(to);
    return to;
  }
  disconnect(): void {
    this.connected.clear();
  }
}
class FakeProcessor extends FakeNode {
  onaudioprocess: ((e: unknown) => void) | null = null;
}
class FakeWorkletNode extends FakeNode {
  readonly channel = new MessageChannel();
  readonly port = this.channel.port1;
  closedPort = false;
  constructor() {
    super();
    const close = this.port.close.bind(this.port);
    this.port.close = () => {
      this.closedPort = true;
      close();
    };
  }
}

let made: FakeNode[] = [];
let contexts: FakeContext[] = [];
let worklets = true;
class FakeContext {
  sampleRate = 48000;
  state = "running";
  closed = false;
  destination = new FakeNode();
  audioWorklet = {
    addModule: async () => {
      if (!worklets) throw new Error("no worklets");
    },
  };
  constructor() {
    contexts.push(this);
  }
  private make<T extends FakeNode>(node: T): T {
    made.push(node);
    return node;
  }
  createMediaStreamSource = () => this.make(new FakeNode());
  createAnalyser = () => Object.assign(this.make(new FakeNode()), { fftSize: 0 });
  createGain = () => Object.assign(this.make(new FakeNode()), { gain: { value: 1 } });
  createScriptProcessor = () => this.make(new FakeProcessor());
  async close(): Promise<void> {
    this.closed = true;
  }
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  made = [];
  contexts = [];
});

describe("closing the microphone", () => {
  it.each([
    { tap: "a worklet", worklet: true },
    { tap: "a script processor", worklet: false },
  ])("takes the whole graph apart with $tap as the tap", async ({ worklet }) => {
    worklets = worklet;
    const stopped: string[] = [];
    vi.stubGlobal("navigator", {
      mediaDevices: {
        getUserMedia: async () => ({ getTracks: () => [{ stop: () => stopped.push("track") }] }),
      },
    });
    vi.stubGlobal("AudioContext", FakeContext);
    vi.stubGlobal(
      "AudioWorkletNode",
      class extends FakeWorkletNode {
        constructor() {
          super();
          made.push(this);
        }
      },
    );
    // The noise filter's files are not served here: the microphone goes on without it.
    vi.stubGlobal("fetch", async () => new Response(null, { status: 404 }));
    vi.spyOn(console, "warn").mockImplementation(() => undefined);

    const mic = await openMicrophone();
    expect(isMicrophoneOpen()).toBe(true);
    const tap = made.find((n) => n instanceof FakeWorkletNode || n instanceof FakeProcessor)!;
    expect(tap).toBeInstanceOf(worklet ? FakeWorkletNode : FakeProcessor);
    expect(made.filter((n) => n.connected.size > 0).length).toBeGreaterThan(2);

    mic.close();
    mic.close();
    expect(made.filter((n) => n.connected.size > 0)).toEqual([]);
    if (tap instanceof FakeWorkletNode) {
      expect(tap.port.onmessage).toBeNull();
      expect(tap.closedPort).toBe(true);
    } else {
      expect((tap as FakeProcessor).onaudioprocess).toBeNull();
    }
    expect(stopped).toEqual(["track"]);
    expect(contexts.map((c) => c.closed)).toEqual([true]);
    expect(isMicrophoneOpen()).toBe(false);
  });
});
