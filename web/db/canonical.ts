// Canonical JSON: one text per value, used for the order and equality of objects and arrays.

// UTF-16 surrogates (D800-DFFF) belong after E000-FFFF in code point order.
function codePointUnit(c: number): number {
  if (c >= 0xd800 && c <= 0xdfff) return c + 0x2000;
  if (c >= 0xe000) return c - 0x800;
  return c;
}

/** Whether a text holds a UTF-16 surrogate without its partner, which no UTF-8 text can hold. */
export function holdsLoneSurrogate(text: string): boolean {
  return /\p{Cs}/u.test(text);
}

/** Compares two strings by Unicode code point (the order of their UTF-8 bytes). */
export function compareStrings(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x !== y) return codePointUnit(x) < codePointUnit(y) ? -1 : 1;
  }
  return a.length === b.length ? 0 : a.length < b.length ? -1 : 1;
}

/**
 * A number as canonical text: 0 for both zeros, exponent form when the decimal exponent is
 * below -4 or at least 21 (two-digit exponent at least), else the shortest round-trip decimal.
 */
export function canonicalNumber(x: number): string {
  if (!Number.isFinite(x)) return "null";
  if (x === 0) return "0";
  // toExponential() without an argument gives the shortest round-trip digits.
  const exp = x.toExponential();
  const at = exp.indexOf("e");
  const e = Number(exp.slice(at + 1));
  if (e >= -4 && e < 21) return String(x);
  const digits = String(Math.abs(e)).padStart(2, "0");
  return `${exp.slice(0, at)}e${e < 0 ? "-" : "+"}${digits}`;
}

/** The canonical JSON text of a value; an absent value is null. */
export function canonicalJson(value: unknown): string {
  if (value === undefined || value === null) return "null";
  switch (typeof value) {
    case "number":
      return canonicalNumber(value);
    case "string":
      return JSON.stringify(value);
    case "boolean":
      return value ? "true" : "false";
    case "object": {
      if (Array.isArray(value)) return `[${value.map(canonicalJson).join(",")}]`;
      const rec = value as Record<string, unknown>;
      const keys = Object.keys(rec)
        .filter((k) => rec[k] !== undefined)
        .sort(compareStrings);
      return `{${keys.map((k) => `${JSON.stringify(k)}:${canonicalJson(rec[k])}`).join(",")}}`;
    }
    default:
      return "null";
  }
}
