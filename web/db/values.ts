// Value kinds of the document model, their one total order, and time values.

import { canonicalJson, compareStrings } from "./canonical";

/** The eight kinds, numbered in their sort order. */
export const Kind = {
  missing: 0,
  null: 1,
  number: 2,
  string: 3,
  time: 4,
  object: 5,
  array: 6,
  boolean: 7,
} as const;
export type Kind = (typeof Kind)[keyof typeof Kind];

/** An instant: whole seconds since 1970-01-01T00:00:00Z and nanoseconds (0 to 999,999,999). */
export interface NdbTime {
  readonly s: number;
  readonly ns: number;
}

const TIME_RE =
  /^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:[Zz]|([+-])(\d{2}):(\d{2}))$/;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
function daysFromCivil(y: number, m: number, d: number): number {
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400);
  const yoe = yy - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

function civilFromDays(z: number): [number, number, number] {
  const zz = z + 719468;
  const era = Math.floor(zz / 146097);
  const doe = zz - era * 146097;
  const yoe = Math.floor(
    (doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365,
  );
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const m = mp < 10 ? mp + 3 : mp - 9;
  return [yoe + era * 400 + (m <= 2 ? 1 : 0), m, d];
}

function daysInMonth(y: number, m: number): number {
  if (m === 2) return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(m) ? 30 : 31;
}

const MIN_SECONDS = daysFromCivil(1678, 1, 1) * 86400;
const END_SECONDS = daysFromCivil(2262, 1, 1) * 86400;

/** The instant of an RFC 3339 date-time text, or null when the text is not a time value. */
export function parseTime(text: string): NdbTime | null {
  const m = TIME_RE.exec(text);
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  let offset = 0;
  if (m[8] !== undefined) {
    const oh = Number(m[9]);
    const om = Number(m[10]);
    if (oh > 23 || om > 59) return null;
    offset = (m[8] === "-" ? -1 : 1) * (oh * 3600 + om * 60);
  }
  const s = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  if (s < MIN_SECONDS || s >= END_SECONDS) return null;
  const ns = m[7] === undefined ? 0 : Number(m[7].padEnd(9, "0"));
  return { s, ns };
}

/** The canonical UTC text of a time value: seconds, then the fraction without trailing zeros. */
export function timeText(t: NdbTime): string {
  const days = Math.floor(t.s / 86400);
  const rest = t.s - days * 86400;
  const [y, mo, d] = civilFromDays(days);
  const two = (n: number) => String(n).padStart(2, "0");
  const base =
    `${String(y).padStart(4, "0")}-${two(mo)}-${two(d)}T` +
    `${two(Math.floor(rest / 3600))}:${two(Math.floor((rest % 3600) / 60))}:${two(rest % 60)}`;
  if (t.ns === 0) return `${base}Z`;
  return `${base}.${String(t.ns).padStart(9, "0").replace(/0+$/, "")}Z`;
}

/** A number of milliseconds since the epoch as a time value. */
export function timeFromMs(ms: number): NdbTime {
  const s = Math.floor(ms / 1000);
  return { s, ns: Math.round((ms - s * 1000) * 1_000_000) };
}

/** The kind of a value; values of `_id` are never times. */
export function kindOf(value: unknown, isId = false): Kind {
  if (value === undefined) return Kind.missing;
  if (value === null) return Kind.null;
  switch (typeof value) {
    case "number":
      return Kind.number;
    case "boolean":
      return Kind.boolean;
    case "string":
      return !isId && parseTime(value) ? Kind.time : Kind.string;
    case "object":
      return Array.isArray(value) ? Kind.array : Kind.object;
    default:
      // Functions, symbols and bigints never survive the JSON round trip of a stored document.
      return Kind.missing;
  }
}

export function compareTimes(a: NdbTime, b: NdbTime): number {
  if (a.s !== b.s) return a.s < b.s ? -1 : 1;
  if (a.ns !== b.ns) return a.ns < b.ns ? -1 : 1;
  return 0;
}

/**
 * The total order of values: by kind number, then within the kind. Returns -1, 0 or 1.
 * `isId` treats both values as `_id` values (strings that look like times stay strings).
 */
export function compareValues(a: unknown, b: unknown, isId = false): number {
  const ka = kindOf(a, isId);
  const kb = kindOf(b, isId);
  if (ka !== kb) return ka < kb ? -1 : 1;
  switch (ka) {
    case Kind.number: {
      const x = a as number;
      const y = b as number;
      return x === y ? 0 : x < y ? -1 : 1;
    }
    case Kind.string:
      return compareStrings(a as string, b as string);
    case Kind.time:
      return compareTimes(parseTime(a as string)!, parseTime(b as string)!);
    case Kind.object:
    case Kind.array:
      return compareStrings(canonicalJson(a), canonicalJson(b));
    case Kind.boolean:
      return a === b ? 0 : a ? 1 : -1;
    default:
      return 0;
  }
}

/** Equality of the model: same kind and equal within it. */
export function valuesEqual(a: unknown, b: unknown, isId = false): boolean {
  return compareValues(a, b, isId) === 0;
}
