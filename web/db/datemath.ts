// Date math on time fields: "now", steps such as "-1d" or "+2h", and an optional "/unit" rounding.

import { NdbError } from "./errors";
import { parseTime, timeFromMs, timeText } from "./values";

const FORM = /^now((?:[+-]\d+[smhdwMy])*)(?:\/([smhdwMy]))?$/;
const STEP = /([+-])(\d+)([smhdwMy])/g;
const EXACT_MS: Record<string, number> = { s: 1000, m: 60_000, h: 3_600_000 };
const DAY_MS = 86_400_000;

const bad = (operand: string) =>
  new NdbError(
    "invalid_query",
    `bad date math "${operand}": use now, then +N or -N with a unit (s m h d w M y), then an optional /unit`,
  );

// Moves the UTC month by n, keeping the day but not past the end of the target month.
function addMonths(ms: number, n: number): number {
  const d = new Date(ms);
  const target = d.getUTCMonth() + n;
  const year = d.getUTCFullYear() + Math.floor(target / 12);
  const month = ((target % 12) + 12) % 12;
  const lastDay = new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
  const day = Math.min(d.getUTCDate(), lastDay);
  return Date.UTC(
    year,
    month,
    day,
    d.getUTCHours(),
    d.getUTCMinutes(),
    d.getUTCSeconds(),
    d.getUTCMilliseconds(),
  );
}

function roundDown(ms: number, unit: string): number {
  const d = new Date(ms);
  switch (unit) {
    case "s":
      return Math.floor(ms / 1000) * 1000;
    case "m":
      return Math.floor(ms / 60_000) * 60_000;
    case "h":
      return Math.floor(ms / 3_600_000) * 3_600_000;
    case "d":
      return Math.floor(ms / DAY_MS) * DAY_MS;
    case "w": {
      const midnight = Math.floor(ms / DAY_MS) * DAY_MS;
      const sinceMonday = (new Date(midnight).getUTCDay() + 6) % 7;
      return midnight - sinceMonday * DAY_MS;
    }
    case "M":
      return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), 1);
    default:
      return Date.UTC(d.getUTCFullYear(), 0, 1);
  }
}

/** Whether an operand is date math (to be resolved on a time or expires field). */
export function isDateMath(operand: unknown): operand is string {
  return typeof operand === "string" && operand.startsWith("now");
}

/** The canonical time text that a date math operand names at the clock `nowMs`. */
export function resolveDateMath(operand: string, nowMs: number): string {
  const m = FORM.exec(operand);
  if (!m) throw bad(operand);
  let ms = nowMs;
  for (const [, sign, digits, unit] of m[1]!.matchAll(STEP)) {
    const n = (sign === "-" ? -1 : 1) * Number(digits);
    if (unit! in EXACT_MS) ms += n * EXACT_MS[unit!]!;
    else if (unit === "d") ms += n * DAY_MS;
    else if (unit === "w") ms += n * 7 * DAY_MS;
    else ms = addMonths(ms, unit === "M" ? n : 12 * n);
  }
  if (m[2] !== undefined) ms = roundDown(ms, m[2]);
  if (!Number.isFinite(ms) || Number.isNaN(new Date(ms).getTime())) throw bad(operand);
  const text = timeText(timeFromMs(Math.floor(ms)));
  if (!parseTime(text)) throw bad(operand);
  return text;
}
