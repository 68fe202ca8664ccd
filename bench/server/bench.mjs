// Measures the running server from a second process and writes the "Server" table of
// bench/README.md. Only loopback traffic; every phase has a fixed request count.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const args = Object.fromEntries(
  process.argv
    .slice(2)
    .reduce(
      (pairs, arg, i, all) => (i % 2 === 0 ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs),
      [],
    ),
);
const base = new URL(args.url);
if (base.hostname !== "127.0.0.1") throw new Error("bench/server: loopback only");

// A fresh pool per phase: the server closes connections that sit idle for 5 s.
let agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
const freshAgent = () => {
  agent.destroy();
  agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
};
const TUTOR = "Speak clearly and at a natural pace, as a friendly English tutor.";

let retries = 0;

// One request; a request on a kept-alive socket that the server had just closed is sent
// again once on a new one, as Node's documentation advises.
function request(method, pathName, body, type, retried = false) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const req = http.request(
      {
        host: base.hostname,
        port: base.port,
        path: pathName,
        method,
        agent,
        headers: body ? { "Content-Type": type } : {},
      },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => {
          const ms = Number(process.hrtime.bigint() - started) / 1e6;
          if (res.statusCode !== 200)
            reject(new Error(`${pathName}: ${res.statusCode} ${Buffer.concat(chunks)}`));
          else resolve({ ms, body: Buffer.concat(chunks) });
        });
      },
    );
    req.on("error", (err) => {
      if (!retried && req.reusedSocket && err.code === "ECONNRESET") {
        retries++;
        resolve(request(method, pathName, body, type, true));
      } else reject(err);
    });
    if (body) req.write(body);
    req.end();
  });
}

const speech = (text) => JSON.stringify({ text, voice: "coral", style: TUTOR });
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const fmt = (ms) => `${ms.toFixed(1)} ms`;
const numberWords = ["one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"];
// Ten words each, all different, so that every cold request is synthesised.
const sentence = (i) =>
  `Train ${numberWords[i % 10]} ${numberWords[Math.floor(i / 10) % 10]} leaves the station for London every morning`;

async function sequential(count, make) {
  const times = [];
  for (let i = 0; i < count; i++) times.push((await make(i)).ms);
  return times;
}

async function load(seconds, concurrency, make) {
  let done = 0;
  const until = Date.now() + seconds * 1000;
  const started = process.hrtime.bigint();
  await Promise.all(
    Array.from({ length: concurrency }, async () => {
      while (Date.now() < until) {
        await make();
        done++;
      }
    }),
  );
  return done / (Number(process.hrtime.bigint() - started) / 1e9);
}

// The same work done by the command-line tools: espeak-ng, then LAME, one process each.
function cliPipeline(count) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const wav = path.join(args.work, "cli.wav");
    const started = process.hrtime.bigint();
    execFileSync("espeak-ng", ["-v", "en-us+f3", "-s", "160", "-w", wav, sentence(100 + i)]);
    execFileSync("lame", ["--quiet", "-b", "48", wav, path.join(args.work, "cli.mp3")]);
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return times;
}

// The floor: the same engines as libraries in one process started once, as the server runs them.
function inProcessFloor(count) {
  const sentences = [sentence(99), ...Array.from({ length: count }, (_, i) => sentence(200 + i))];
  const out = execFileSync(args.floor, [], { input: `${sentences.join("\n")}\n` }).toString();
  // The first sentence warms the engine up, as the server's first request did long ago.
  return out.trim().split("\n").slice(1).map(Number);
}

const cli = cliPipeline(30);
const floor = inProcessFloor(30);
freshAgent();
const cold = await sequential(30, (i) =>
  request("POST", "/v1/speech", speech(sentence(i)), "application/json"),
);
const cachedText = speech(sentence(0));
const cached = await sequential(200, () =>
  request("POST", "/v1/speech", cachedText, "application/json"),
);

const clip = readFileSync(args.clip);
const clipSeconds = (clip.length - 44) / 32000;
const listen = await sequential(10, () => request("POST", "/v1/transcriptions", clip, "audio/wav"));
const listenMean = listen.reduce((a, b) => a + b, 0) / listen.length;

freshAgent();
const concurrency = 16;
const statusRps = await load(3, concurrency, () => request("GET", "/v1/status"));
const speechRps = await load(3, concurrency, () =>
  request("POST", "/v1/speech", cachedText, "application/json"),
);

const rows = [
  [`Measure`, `Server`, `Reference (same run)`],
  [
    `speech, cold, p50`,
    `${fmt(percentile(cold, 50))}`,
    `espeak-ng + LAME in one process: ${fmt(percentile(floor, 50))}`,
  ],
  [
    `speech, cold, p95`,
    `${fmt(percentile(cold, 95))}`,
    `espeak-ng + LAME in one process: ${fmt(percentile(floor, 95))}`,
  ],
  [
    `espeak-ng + lame command lines, p50`,
    `${fmt(percentile(cli, 50))}`,
    `in one process: ${fmt(percentile(floor, 50))}`,
  ],
  [
    `speech, cached, p50`,
    `${fmt(percentile(cached, 50))}`,
    `cold p50: ${fmt(percentile(cold, 50))}`,
  ],
  [
    `speech, cached, p95`,
    `${fmt(percentile(cached, 95))}`,
    `cold p95: ${fmt(percentile(cold, 95))}`,
  ],
  [
    `transcription of a ${clipSeconds.toFixed(1)} s clip (mean of 10)`,
    `${fmt(listenMean)} = ${(listenMean / 1000 / clipSeconds).toFixed(2)} × real time`,
    `real time: 1.00 ×`,
  ],
  [
    `requests/s, cached speech, ${concurrency} connections`,
    `${speechRps.toFixed(0)}`,
    `status, same load: ${statusRps.toFixed(0)}`,
  ],
];
// Columns padded the way Prettier writes Markdown tables, so the lint stays clean.
function markdownTable(rows) {
  const widths = rows[0].map((_, i) => Math.max(3, ...rows.map((r) => [...r[i]].length)));
  const line = (cells) =>
    `| ${cells.map((c, i) => c + " ".repeat(widths[i] - [...c].length)).join(" | ")} |`;
  return (
    [line(rows[0]), line(widths.map((w) => "-".repeat(w))), ...rows.slice(1).map(line)].join("\n") +
    "\n"
  );
}
const cpu = os.cpus()[0]?.model ?? "unknown CPU";
const table = `## Server

\`bash bench/server/run.sh\` against \`build/cmake/server/tovalune-server\` on loopback, from a
second (Node.js) process; ${os.cpus().length} × ${cpu}. Speech: 10-word sentences, voice "coral",
tutor style; cold requests are all different sentences, cached ones repeat one. The floor of cold
speech is espeak-ng and LAME called as libraries in one process (\`bench/server/speech_floor.cpp\`). Requests
sent again after the server closed a kept-alive connection: ${retries}.

${markdownTable(rows)}`;

console.log(table);
const readme = existsSync(args.readme) ? readFileSync(args.readme, "utf8") : "# Benchmarks\n";
const start = readme.indexOf("## Server\n");
const next = start < 0 ? -1 : readme.indexOf("\n## ", start + 1);
const updated =
  start < 0
    ? `${readme.trimEnd()}\n\n${table}`
    : `${readme.slice(0, start)}${table}${next < 0 ? "" : readme.slice(next + 1).replace(/^/, "\n")}`;
writeFileSync(args.readme, updated);
agent.destroy();
