// Durations of expiry rules and of `expireIn`: seconds as a number, days or weeks, or a sum of
// parts with units from nanoseconds to hours.

import { NdbError } from "./errors";

const DAY_MS = 86_400_000;
const WEEK_MS = 604_800_000;

const UNIT_MS: Record<string, number> = {
  ns: 0.000001,
  us: 0.001,
  "\u00b5s": 0.001,
  ms: 1,
  s: 1000,
  m: 60_000,
  h: 3_600_000,
};

// Longer units first, so that "ms" is never read as "m" and a stray "s".
const PART = /(\d+(?:\.\d+)?)(ns|us|\u00b5s|ms|s|m|h)/y;

const notPositive = (shown: string) =>
  new NdbError("invalid_duration", `duration must be positive: ${shown}`);

/** A duration in milliseconds; refuses every form that is not one, and durations of 0. */
export function parseDuration(given: unknown): number {
  if (typeof given === "number") {
    if (!(given > 0)) throw notPositive(String(given));
    return given * 1000;
  }
  const text = typeof given === "string" ? given.trim() : "";
  const bad = () =>
    new NdbError(
      "invalid_duration",
      `bad duration: ${typeof given === "string" ? text : String(given)}`,
    );
  if (text === "") throw bad();
  const dayOrWeek = /^(\d+)([dw])$/.exec(text);
  if (dayOrWeek) {
    const ms = Number(dayOrWeek[1]) * (dayOrWeek[2] === "d" ? DAY_MS : WEEK_MS);
    if (!(ms > 0)) throw notPositive(text);
    return ms;
  }
  let ms = 0;
  PART.lastIndex = 0;
  while (PART.lastIndex < text.length) {
    const at = PART.lastIndex;
    const m = PART.exec(text);
    if (!m || m.index !== at) throw bad();
    ms += Number(m[1]) * UNIT_MS[m[2]!]!;
  }
  if (!(ms > 0)) throw notPositive(text);
  return ms;
}
