#!/usr/bin/env node
// The speak-check table: every speak sentence of the course by each voice at two speeds, through
// a real server and the course's judge. Usage: node bench/speak/run.mjs [--sample N] [--voices a,b]
import { runnerImport } from "vite";
import { fileURLToPath } from "node:url";

const args = process.argv.slice(2);
const option = (name) => {
  const at = args.indexOf(name);
  return at < 0 ? undefined : args[at + 1];
};
const harnessPath = fileURLToPath(new URL("./harness.ts", import.meta.url));
const { module: h } = await runnerImport(harnessPath);
let cases = h.speakCases();
const sample = Number(option("--sample") ?? 0);
if (sample > 0) cases = cases.filter((_, i) => i % Math.ceil(cases.length / sample) === 0);
const wanted = option("--voices")?.split(",");
const voices = h.VOICES.filter((v) => !wanted || wanted.some((w) => v.name.includes(w)));
const server = await h.startServer(undefined, option("--server-args")?.split(" ") ?? []);
const rows = [];
let wrong = 0;
let wrongPassed = 0;
try {
  for (const voice of voices) {
    const started = Date.now();
    const r = await h.measureVoice(server.url, voice, cases, h.SPEEDS);
    wrong += r.wrong;
    wrongPassed += r.wrongPassed;
    const pct = (a, b) => ((100 * a) / b).toFixed(1);
    rows.push(
      `| ${r.voice} | ${r.right} | ${pct(r.rightPassed, r.right)} | ${pct(r.wrongPassed, r.wrong)} |`,
    );
    console.error(`${r.voice}: ${rows.at(-1)} in ${((Date.now() - started) / 1000).toFixed(0)} s`);
    if (process.env.SHOW_MISSES) for (const m of r.misses) console.error("  " + m);
  }
} finally {
  await server.stop();
}
console.log(`${cases.length} sentences, speeds ${h.SPEEDS.join(" and ")}\n`);
console.log("| Voice | right clips | passed % | other sentence passed % |");
console.log("| --- | ---: | ---: | ---: |");
for (const row of rows) console.log(row);
console.log(`\nFalse passes overall: ${((100 * wrongPassed) / wrong).toFixed(1)} % of ${wrong}`);
