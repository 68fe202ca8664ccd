#!/usr/bin/env node
// Writes the English sentences of the course, one a line, for the server's recogniser: what
// learners are asked to say, hear and write, the gap sentences filled, and the map's place
// sentences. Run at build time, so the recogniser knows the course it is built with.
// Usage: node scripts/make-speech-corpus.mjs <output file>
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const target = process.argv[2];
if (!target) {
  console.error("usage: node scripts/make-speech-corpus.mjs <output file>");
  process.exit(2);
}
const courseIndex = fileURLToPath(new URL("../web/course/index.ts", import.meta.url));
const { module: course } = await runnerImport(courseIndex);

const sentences = new Set();
const keep = (text) => {
  const line = String(text).replace(/\s+/g, " ").trim();
  if (line !== "") sentences.add(line);
};
for (const world of course.WORLDS) {
  for (const level of world.levels) {
    for (const exercise of level.exercises) {
      if (exercise.kind === "choice") {
        if (exercise.sentence.includes("___"))
          keep(exercise.sentence.replace("___", exercise.answer));
      } else {
        keep(exercise.answer);
        for (const other of exercise.accept ?? []) keep(other);
      }
    }
  }
}
for (const place of Object.values(course.PLACE_WORDS)) {
  for (const sentence of place.sentences) keep(sentence);
}
if (sentences.size === 0) throw new Error("the course has no sentences");
mkdirSync(dirname(target), { recursive: true });
writeFileSync(target, [...sentences].join("\n") + "\n");
console.log(`${sentences.size} course sentences written to ${target}`);
