// The server under a crowd and beside its floor; writes the "Server under load" table of
// bench/README.md. Loopback only; every phase runs for a fixed time with a fixed number of
// clients, each client from an address of its own in 127.0.0.0/8 (as separate learners are).
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import http from "node:http";
import os from "node:os";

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
const mixSeconds = Number(args.seconds ?? 60);
const floorSeconds = Number(args["floor-seconds"] ?? 15);
const TUTOR = "Speak clearly and at a natural pace, as a friendly English tutor.";
const clip = readFileSync(args.clip);

// One client: its own keep-alive connection from its own loopback address.
function client(index) {
  const localAddress = `127.0.${Math.floor(index / 250) + 2}.${(index % 250) + 1}`;
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1, localAddress });
  const send = (method, path, body, type, retried = false) =>
    new Promise((resolve) => {
      const started = process.hrtime.bigint();
      const req = http.request(
        {
          host: base.hostname,
          port: base.port,
          path,
          method,
          agent,
          headers: body ? { "Content-Type": type } : {},
        },
        (res) => {
          res.resume();
          res.on("end", () =>
            resolve({
              status: res.statusCode,
              ms: Number(process.hrtime.bigint() - started) / 1e6,
            }),
          );
        },
      );
      req.on("error", (err) => {
        // A kept-alive socket the server had just closed: sent again once, as Node advises.
        if (!retried && req.reusedSocket && err.code === "ECONNRESET")
          resolve(send(method, path, body, type, true));
        else resolve({ status: 0, ms: Number(process.hrtime.bigint() - started) / 1e6 });
      });
      if (body) req.write(body);
      req.end();
    });
  return { send, close: () => agent.destroy() };
}

const numberWords = ["one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"];
// The floor's sentences (engine_floor.cpp): 13 words, all different up to 10,000; the server
// starts on a fresh data folder, so each is synthesised.
const digit = (i, place) => numberWords[Math.floor(i / place) % 10];
const sentence = (i) =>
  `Train ${digit(i, 1)} ${digit(i, 10)} ${digit(i, 100)} ${digit(i, 1000)} leaves the station for London every day`;
let coldCount = 0;
const coldSpeech = () =>
  JSON.stringify({ text: sentence(coldCount++), voice: "coral", style: TUTOR });
const cachedSpeech = JSON.stringify({ text: "Welcome back to Harbor Town!", voice: "coral" });
const coachBody = JSON.stringify({
  topicId: "travel-port",
  travel: { kind: "port", from: "w2", options: ["w3", "w1"] },
  level: "B1",
  turns: [
    { role: "tutor", text: "Ahoy there! Where would you like to go today?", at: "" },
    { role: "you", text: "I have 20 years and I want a ticket to London.", at: "" },
  ],
  topic: {
    id: "travel-port",
    title: "The ticket office of the port",
    goal: "Buy a boat ticket: say where you want to go, ask the price, and pay.",
    tickets: [
      { id: "w3", name: "London" },
      { id: "w1", name: "Farm Island" },
    ],
  },
});

const endpoints = {
  status: (c) => c.send("GET", "/v1/status"),
  "speech, cached": (c) => c.send("POST", "/v1/speech", cachedSpeech, "application/json"),
  "speech, cold": (c) => c.send("POST", "/v1/speech", coldSpeech(), "application/json"),
  "coach reply": (c) => c.send("POST", "/v1/coach/reply", coachBody, "application/json"),
  transcription: (c) => c.send("POST", "/v1/transcriptions", clip, "audio/wav"),
};
// Share of each kind in the crowd's requests.
const mix = [
  ["status", 0.35],
  ["speech, cached", 0.25],
  ["speech, cold", 0.1],
  ["coach reply", 0.15],
  ["transcription", 0.15],
];
let seed = 12345;
const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const pick = () => {
  let r = random();
  for (const [name, share] of mix) if ((r -= share) < 0) return name;
  return mix[0][0];
};

async function crowd(clients, seconds, choose) {
  const results = {};
  const until = Date.now() + seconds * 1000;
  const started = process.hrtime.bigint();
  await Promise.all(
    Array.from({ length: clients }, async (_, i) => {
      const c = client(i);
      while (Date.now() < until) {
        const name = choose();
        const r = await endpoints[name](c);
        (results[name] ??= []).push(r);
        // A busy answer asks to wait; a crowd that obeys it does not spin on the queue.
        if (r.status === 503) await new Promise((s) => setTimeout(s, 200));
      }
      c.close();
    }),
  );
  return { results, elapsed: Number(process.hrtime.bigint() - started) / 1e9 };
}

const percentile = (values, p) => {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const ms = (v) => (Number.isNaN(v) ? "-" : v < 10 ? v.toFixed(2) : v.toFixed(1));

// The crowd.
const mixed = await crowd(64, mixSeconds, pick);
const mixRows = [["Endpoint", "answered/s", "p50 ms", "p99 ms", "503 busy", "errors"]];
for (const [name] of mix) {
  const all = mixed.results[name] ?? [];
  const ok = all.filter((r) => r.status === 200);
  const busy = all.filter((r) => r.status === 503).length;
  const errors = all.length - ok.length - busy;
  mixRows.push([
    name,
    (ok.length / mixed.elapsed).toFixed(1),
    ms(
      percentile(
        ok.map((r) => r.ms),
        50,
      ),
    ),
    ms(
      percentile(
        ok.map((r) => r.ms),
        99,
      ),
    ),
    `${busy}`,
    `${errors}`,
  ]);
}
const statusP99 = percentile(
  (mixed.results.status ?? []).filter((r) => r.status === 200).map((r) => r.ms),
  99,
);

// Eight clients against eight engines side by side.
function floor(kind) {
  const out = execFileSync(
    args.floor,
    [kind, "8", String(floorSeconds), ...(kind === "transcription" ? [args.clip] : [])],
    { encoding: "utf8" },
  );
  return JSON.parse(out.trim().split("\n").pop()).per_second;
}
async function eight(name) {
  const r = await crowd(8, floorSeconds, () => name);
  const ok = (r.results[name] ?? []).filter((x) => x.status === 200).length;
  const other = (r.results[name] ?? []).length - ok;
  return { perSecond: ok / r.elapsed, other };
}
const speechServer = await eight("speech, cold");
const speechFloor = floor("speech");
const listenServer = await eight("transcription");
const listenFloor = floor("transcription");
const floorRows = [
  ["8 clients", "server /s", "floor /s (8 engines side by side)", "server ÷ floor", "not 200"],
  [
    "speech, cold",
    speechServer.perSecond.toFixed(1),
    speechFloor.toFixed(1),
    (speechServer.perSecond / speechFloor).toFixed(2),
    `${speechServer.other}`,
  ],
  [
    "transcription (3 s clip)",
    listenServer.perSecond.toFixed(2),
    listenFloor.toFixed(2),
    (listenServer.perSecond / listenFloor).toFixed(2),
    `${listenServer.other}`,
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
const loadAverage = os.loadavg()[0].toFixed(0);
const table = `## Server under load

\`bash bench/server/load.sh\` against \`build/cmake/server/tovalune-server\` (default pools) on
loopback, from a second (Node.js) process; ${os.cpus().length} × ${cpu}, shared with other work while
it ran (load average ${loadAverage} at the end). 64 clients, each one keep-alive connection from its own loopback address, for
${mixSeconds} s, each sending its next request when the last is answered (waiting 200 ms after a
503): ${mix.map(([n, s]) => `${n} ${Math.round(s * 100)} %`).join(", ")}. Cold speech is a
different 13-word sentence each time; transcriptions are a 3 s clip. Times of answered (200)
requests only; "errors" are any other status or a failed connection.

${markdownTable(mixRows)}
Status p99 while transcriptions queue: ${ms(statusP99)} ms (target under 50 ms).

With 8 clients for ${floorSeconds} s each, against the floor of 8 engines working side by side with no
server between (\`tovalune_engine_floor\`: espeak-ng and LAME in 8 processes, 8 PocketSphinx decoders
on 8 threads; target at least 0.6 of the floor):

${markdownTable(floorRows)}`;

console.log(table);
const readme = existsSync(args.readme) ? readFileSync(args.readme, "utf8") : "# Benchmarks\n";
const heading = "## Server under load\n";
const start = readme.indexOf(heading);
const next = start < 0 ? -1 : readme.indexOf("\n## ", start + 1);
const updated =
  start < 0
    ? `${readme.trimEnd()}\n\n${table}`
    : `${readme.slice(0, start)}${table}${next < 0 ? "" : readme.slice(next + 1).replace(/^/, "\n")}`;
writeFileSync(args.readme, updated);
