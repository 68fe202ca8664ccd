/**
 * The speak-check measurement: course sentences spoken by Debian's synthesisers, with light noise,
 * sent to a real tovalune-server with the expected sentence as the prompt, and judged by the
 * course's own judge. Shared by the floor test and the benchmark.
 */
import { spawn, execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { WORLDS, isCorrect, answerScore } from "../../web/course";
import type { Exercise, SpeakExercise } from "../../web/course";

const run = promisify(execFile);

export interface Voice {
  /** How the table names it: synthesiser and voice. */
  readonly name: string;
  /** Writes `text` spoken at `speed` (1 normal, above 1 slower) as a WAV file at `out`. */
  readonly speak: (text: string, speed: number, out: string) => Promise<void>;
}

const flite =
  (voice: string): Voice["speak"] =>
  async (text, speed, out) => {
    await run("flite", [
      "-voice",
      voice,
      "--setf",
      `duration_stretch=${speed}`,
      "-t",
      text,
      "-o",
      out,
    ]);
  };

const espeak =
  (voice: string): Voice["speak"] =>
  async (text, speed, out) => {
    await run("espeak-ng", ["-v", voice, "-s", String(Math.round(165 / speed)), "-w", out, text]);
  };

const festivalHts: Voice["speak"] = async (text, speed, out) => {
  const raw = `${out}.raw.wav`;
  const input = `${out}.txt`;
  await writeFile(input, text);
  await run("text2wave", ["-eval", "(voice_cmu_us_slt_arctic_hts)", "-o", raw, input]);
  // The HTS voice has no speed of its own here: sox stretches time and keeps the pitch.
  await run("sox", [raw, out, "tempo", "-s", String(1 / speed)]);
};

export const VOICES: readonly Voice[] = [
  { name: "flite slt", speak: flite("slt") },
  { name: "flite rms", speak: flite("rms") },
  { name: "flite awb", speak: flite("awb") },
  { name: "flite kal", speak: flite("kal") },
  { name: "festival slt HTS", speak: festivalHts },
  { name: "espeak-ng en-us", speak: espeak("en-us") },
  { name: "espeak-ng pt-br (English text)", speak: espeak("pt-br") },
];

export const SPEEDS: readonly number[] = [1, 1.25];

export interface SpeakCase {
  readonly exercise: SpeakExercise;
  /** Another sentence of the same lesson, whose clip must not pass for this exercise. */
  readonly other: string;
}

function englishOf(exercise: Exercise): string | null {
  if (exercise.kind === "choice") {
    return exercise.sentence.includes("___")
      ? exercise.sentence.replace("___", exercise.answer)
      : null;
  }
  return exercise.answer;
}

/** Every speak exercise of the course with another sentence of its lesson. */
export function speakCases(): SpeakCase[] {
  const cases: SpeakCase[] = [];
  for (const world of WORLDS) {
    for (const level of world.levels) {
      const sentences = level.exercises.map(englishOf).filter((s): s is string => s !== null);
      for (const exercise of level.exercises) {
        if (exercise.kind !== "speak") continue;
        // The nearest different sentence is the hardest to tell apart; one the judge would pass
        // anyway is not different.
        const others = sentences
          .filter((s) => !isCorrect(exercise, s))
          .sort((a, b) => answerScore(exercise.answer, b) - answerScore(exercise.answer, a));
        const other = others[0];
        if (other !== undefined) cases.push({ exercise, other });
      }
    }
  }
  return cases;
}

/** A running tovalune-server with its listener only, on a free loopback port. */
export interface Server {
  readonly url: string;
  readonly stop: () => Promise<void>;
}

export const SERVER_PROGRAM = join(import.meta.dirname, "../../build/cmake/server/tovalune-server");

export async function startServer(program = SERVER_PROGRAM, extra: string[] = []): Promise<Server> {
  const data = await mkdtemp(join(tmpdir(), "tovalune-speak-"));
  const child = spawn(
    program,
    ["--listen", "127.0.0.1:0", "--data", data, "--speaker", "off", "--coach", "off", ...extra],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const url = await new Promise<string>((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk: Buffer) => {
      out += chunk.toString();
      const m = /listening on ([\d.]+):(\d+)/.exec(out);
      if (m) resolve(`http://${m[1]}:${m[2]}`);
    });
    child.on("exit", (code) => reject(new Error(`tovalune-server ended (${code}): ${out}`)));
  });
  return {
    url,
    stop: async () => {
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await ended;
      await rm(data, { recursive: true, force: true });
    },
  };
}

/**
 * The clip the microphone would send of `text`: 16 kHz mono 16-bit, a little silence around it,
 * and light noise (repeatable, so runs compare).
 */
export async function clipOf(voice: Voice, text: string, speed: number, dir: string, id: string) {
  const spoken = join(dir, `${id}.spoken.wav`);
  const clean = join(dir, `${id}.clean.wav`);
  const noise = join(dir, `${id}.noise.wav`);
  const out = join(dir, `${id}.wav`);
  await voice.speak(text, speed, spoken);
  await run("sox", [
    "-R",
    spoken,
    "-r",
    "16000",
    "-c",
    "1",
    "-b",
    "16",
    clean,
    "norm",
    "-3",
    "pad",
    "0.4",
    "0.4",
  ]);
  await run("sox", ["-R", clean, noise, "synth", "pinknoise", "vol", "0.02"]);
  await run("sox", ["-R", "-m", clean, noise, "-b", "16", out]);
  return new Uint8Array(await readFile(out));
}

/** The transcript of a clip with the expected sentence as the prompt. */
export async function transcribeAt(url: string, clip: Uint8Array, prompt: string): Promise<string> {
  const answer = await fetch(`${url}/v1/transcriptions?prompt=${encodeURIComponent(prompt)}`, {
    method: "POST",
    headers: { "Content-Type": "audio/wav" },
    body: clip as BodyInit,
  });
  const body = (await answer.json()) as { text?: string; error?: string };
  if (!answer.ok) throw new Error(`transcription ${answer.status}: ${body.error ?? ""}`);
  return body.text ?? "";
}

export interface VoiceResult {
  voice: string;
  right: number;
  rightPassed: number;
  wrong: number;
  wrongPassed: number;
  /** Right sentences that failed, with what was heard (for reading, not for judging). */
  misses: string[];
}

/** Runs `limit` requests at a time over the items. */
async function inParallel<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>) {
  let next = 0;
  await Promise.all(
    Array.from({ length: limit }, async () => {
      while (next < items.length) await work(items[next++] as T);
    }),
  );
}

/** Every case spoken by the voice at each speed: right clips judged, and other sentences' clips. */
export async function measureVoice(
  url: string,
  voice: Voice,
  cases: readonly SpeakCase[],
  speeds: readonly number[],
  parallel = Number(process.env.SPEAK_PARALLEL ?? 6),
): Promise<VoiceResult> {
  const dir = await mkdtemp(join(tmpdir(), "tovalune-clips-"));
  const result: VoiceResult = {
    voice: voice.name,
    right: 0,
    rightPassed: 0,
    wrong: 0,
    wrongPassed: 0,
    misses: [],
  };
  const jobs = cases.flatMap((c, i) => speeds.map((speed) => ({ c, i, speed })));
  try {
    await inParallel(jobs, parallel, async ({ c, i, speed }) => {
      const id = `${i}-${speed}`;
      const right = await clipOf(voice, c.exercise.answer, speed, dir, `${id}-r`);
      const heard = await transcribeAt(url, right, c.exercise.answer);
      result.right++;
      if (isCorrect(c.exercise, heard)) result.rightPassed++;
      else result.misses.push(`${c.exercise.answer} -> ${heard}`);
      const wrong = await clipOf(voice, c.other, speed, dir, `${id}-w`);
      const heardWrong = await transcribeAt(url, wrong, c.exercise.answer);
      result.wrong++;
      if (isCorrect(c.exercise, heardWrong)) result.wrongPassed++;
    });
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
  return result;
}
