/**
 * The speak check on a fixed sample of the course's speak sentences: spoken by synthesisers (the
 * hardest flite voice, festival's HTS voice, espeak-ng in English and in Brazilian Portuguese),
 * sent to the real server with the expected sentence, judged by the course's judge. A right
 * sentence must pass, another sentence of the same lesson must not. The full table is the
 * benchmark in bench/speak.
 */
import { existsSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  SERVER_PROGRAM,
  VOICES,
  measureVoice,
  speakCases,
  startServer,
  type Server,
  type VoiceResult,
} from "../../bench/speak/harness";

const SAMPLE_SIZE = 30;
const FLOORS: readonly { voice: string; floor: number }[] = [
  { voice: "flite kal", floor: 0.9 },
  { voice: "festival slt HTS", floor: 0.9 },
  { voice: "espeak-ng en-us", floor: 0.6 },
  { voice: "espeak-ng pt-br (English text)", floor: 0.6 },
];
const MOST_FALSE_PASSES = 0.03;

const all = speakCases();
const step = Math.ceil(all.length / SAMPLE_SIZE);
const sample = all.filter((_, i) => i % step === 0);

describe("speak checks hear the learner", () => {
  let server: Server;
  const results: VoiceResult[] = [];

  beforeAll(async () => {
    if (!existsSync(SERVER_PROGRAM)) throw new Error(`build the server first: ${SERVER_PROGRAM}`);
    server = await startServer();
  }, 60_000);
  afterAll(async () => {
    await server?.stop();
  });

  it("the sample is a few dozen sentences, each with a different sentence of its lesson", () => {
    expect(sample.length).toBeGreaterThanOrEqual(25);
    for (const c of sample) expect(c.other).not.toBe(c.exercise.answer);
  });

  it.each(FLOORS)(
    "$voice: at least $floor of right sentences pass",
    async ({ voice, floor }) => {
      const found = VOICES.find((v) => v.name === voice);
      if (!found) throw new Error(`no voice ${voice}`);
      const result = await measureVoice(server.url, found, sample, [1]);
      results.push(result);
      expect(result.right).toBe(sample.length);
      expect(result.rightPassed / result.right, result.misses.join("\n")).toBeGreaterThanOrEqual(
        floor,
      );
    },
    300_000,
  );

  it("clips of another sentence pass at most 3 % of the time over all voices", () => {
    expect(results.length).toBe(FLOORS.length);
    const wrong = results.reduce((n, r) => n + r.wrong, 0);
    const passed = results.reduce((n, r) => n + r.wrongPassed, 0);
    expect(wrong).toBe(sample.length * FLOORS.length);
    expect(passed / wrong).toBeLessThanOrEqual(MOST_FALSE_PASSES);
  });
});
