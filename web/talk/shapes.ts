/** Reads the coach's answers into the shapes the talk relies on; anything else is a failure. */
import type { CoachCorrection, CoachHelp, CoachReply, CoachReport } from "../api";

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function strings(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

function corrections(v: unknown): CoachCorrection[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((c) =>
    isObject(c) && typeof c.said === "string" && typeof c.better === "string"
      ? [{ said: c.said, better: c.better, why: typeof c.why === "string" ? c.why : "" }]
      : [],
  );
}

export class CoachShapeError extends Error {
  constructor(what: string) {
    super(`The coach sent a ${what} Tovalune can not read. Try again.`);
    this.name = "CoachShapeError";
  }
}

export function readReply(v: unknown): CoachReply {
  if (!isObject(v) || typeof v.reply !== "string" || v.reply.trim() === "")
    throw new CoachShapeError("reply");
  const reply: CoachReply = { reply: v.reply, corrections: corrections(v.corrections) };
  if (v.done === true) reply.done = true;
  if (typeof v.ticket === "string" && v.ticket !== "") reply.ticket = v.ticket;
  return reply;
}

export function readHelp(v: unknown): CoachHelp {
  if (!isObject(v) || typeof v.meaning !== "string") throw new CoachShapeError("help");
  return { meaning: v.meaning, ideas: strings(v.ideas) };
}

export function readReport(v: unknown): CoachReport {
  if (!isObject(v) || !Array.isArray(v.rewrites)) throw new CoachShapeError("report");
  const report: CoachReport = {
    headline: typeof v.headline === "string" ? v.headline : "",
    strengths: strings(v.strengths),
    patterns: (Array.isArray(v.patterns) ? v.patterns : []).flatMap((p) =>
      isObject(p) && typeof p.name === "string"
        ? [
            {
              name: p.name,
              rule: typeof p.rule === "string" ? p.rule : "",
              examples: corrections(p.examples).map(({ said, better }) => ({ said, better })),
            },
          ]
        : [],
    ),
    rewrites: v.rewrites.flatMap((r) =>
      isObject(r) && typeof r.said === "string" && typeof r.natural === "string"
        ? [{ said: r.said, natural: r.natural, ok: r.ok === true }]
        : [],
    ),
    phrases: strings(v.phrases),
  };
  if (Array.isArray(v.vocabulary)) {
    report.vocabulary = v.vocabulary.flatMap((w) =>
      isObject(w) && typeof w.term === "string" && typeof w.meaning === "string"
        ? [
            {
              term: w.term,
              meaning: w.meaning,
              ...(typeof w.example === "string" ? { example: w.example } : {}),
            },
          ]
        : [],
    );
  }
  return report;
}
