// Holds 12-turn talks with the running server's offline coach and writes the "Talks" table of
// bench/README.md: reply and report times per call beside the status call. Loopback only.
import { readFileSync, writeFileSync } from "node:fs";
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
if (base.hostname !== "127.0.0.1") throw new Error("bench/talk: loopback only");
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function request(method, path, body) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const req = http.request(
      {
        host: base.hostname,
        port: base.port,
        path,
        method,
        agent,
        headers: body ? { "Content-Type": "application/json" } : {},
      },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => {
          const ms = Number(process.hrtime.bigint() - started) / 1e6;
          const text = Buffer.concat(chunks).toString();
          if (res.statusCode !== 200) reject(new Error(`${path}: ${res.statusCode} ${text}`));
          else resolve({ ms, json: JSON.parse(text) });
        });
      },
    );
    req.on("error", reject);
    if (body) req.write(JSON.stringify(body));
    req.end();
  });
}

const topic = {
  id: "never-inn",
  title: "At the Sleepy Dragon inn",
  level: "A2",
  opening: "Good evening, and welcome to the Sleepy Dragon! Have you ever stayed with us before?",
  goal: "Get a room: say how many nights, ask the price and what time breakfast is, and tell about one problem in the room.",
  brief: "You arrive at an inn in Neverland where a dragon sleeps on the roof.",
};
// Twelve learner lines with the errors the coach looks for, so every rule runs on every call.
const lines = [
  "no is my first time here",
  "Hello.",
  "i like very much the dragon on the roof",
  "I have 20 years and I want go to the lake.",
  "how much cost",
  "The people is very nice here.",
  "What time is the breakfast, is very early?",
  "I arrive in home late in the weekend.",
  "We have two years in this company.",
  "Can you explain me the rules?",
  "I see greens cars and a car red.",
  "The shower in my room is cold.",
];

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

const TALKS = 20;
const reply = [];
const report = [];
const status = [];
for (let i = 0; i < 50; i++) await request("GET", "/v1/status"); // warm-up
for (let t = 0; t < TALKS; t++) {
  const turns = [{ role: "tutor", text: topic.opening, at: new Date().toISOString() }];
  for (const said of lines) {
    turns.push({ role: "you", text: said, at: new Date().toISOString() });
    const r = await request("POST", "/v1/coach/reply", {
      topicId: topic.id,
      level: "A2",
      topic,
      turns,
    });
    reply.push(r.ms);
    turns.push({ role: "tutor", text: r.json.reply, at: new Date().toISOString() });
    status.push((await request("GET", "/v1/status")).ms);
  }
  report.push(
    (await request("POST", "/v1/coach/report", { topicId: topic.id, level: "A2", topic, turns }))
      .ms,
  );
}

const ms = (v) => `${v.toFixed(2)} ms`;
const row = (name, values) =>
  `| ${name.padEnd(38)} | ${ms(percentile(values, 50)).padStart(9)} | ${ms(percentile(values, 95)).padStart(9)} | ${(percentile(values, 50) / percentile(status, 50)).toFixed(1).padStart(13)} |`;
const table = [
  "## Talks",
  "",
  "`bash bench/talk/run.sh` against `build/cmake/server/tovalune-server --coach offline` on a free loopback",
  `port, from a second (Node.js) process over one kept-alive connection; ${os.cpus().length} cores, shared with other`,
  `work. ${TALKS} talks at the inn, each of 12 learner lines with common errors (each reply call carries the`,
  "whole talk so far, up to 25 turns), then its report. The status call, made after every reply on the same",
  "connection, is the floor of an HTTP round trip.",
  "",
  "| Call                                   |       p50 |       p95 | p50 ÷ status |",
  "| -------------------------------------- | --------: | --------: | -----------: |",
  row("status (the floor)", status),
  row("coach reply, turns 1 to 12", reply),
  row("coach report of the 12-turn talk", report),
  "",
  "The talk screen's time from Start to the opening playing is not measured yet.",
  "",
].join("\n");

const readme = readFileSync(args.readme, "utf8");
const start = readme.indexOf("## Talks");
const next = start < 0 ? -1 : readme.indexOf("\n## ", start + 1);
const updated =
  start < 0
    ? `${readme.trimEnd()}\n\n${table}`
    : readme.slice(0, start) + table + (next < 0 ? "" : readme.slice(next + 1));
writeFileSync(args.readme, updated.endsWith("\n") ? updated : `${updated}\n`);
console.log(table);
agent.destroy();
