// Regular expressions of filters: RE2 syntax, matched by re2js in time linear in the subject.

import { RE2JS, RE2JSException } from "re2js";
import { NdbError } from "./errors";

const MAX_PATTERN_BYTES = 1024;
const OPTION_FLAGS = new Set(["i", "m", "s", "x"]);
const FLAG_BITS: Record<string, number> = {
  i: RE2JS.CASE_INSENSITIVE,
  m: RE2JS.MULTILINE,
  s: RE2JS.DOTALL,
};

const invalid = (text: string) => new NdbError("invalid_query", text);
const UNSUPPORTED = "$regex: look-around and back references are not supported (RE2 syntax)";

/** A compiled pattern: whether it matches somewhere in a text. */
export interface NdbRegex {
  test(text: string): boolean;
}

/** Length of the class opener at `i` ("[", then "^" and/or "]" that belong to the class). */
function classOpenerLength(src: string, i: number): number {
  let j = i + 1;
  if (src[j] === "^") j++;
  if (src[j] === "]") j++;
  return j - i;
}

// Extended mode (which RE2 lacks): drops unescaped white space and "#" comments outside classes.
function stripExtended(src: string): string {
  let out = "";
  let inClass = false;
  for (let i = 0; i < src.length; i++) {
    const c = src[i]!;
    if (c === "\\") {
      out += src.slice(i, i + 2);
      i++;
      continue;
    }
    if (inClass) {
      if (c === "]") inClass = false;
      out += c;
      continue;
    }
    if (c === "[") {
      const n = classOpenerLength(src, i);
      out += src.slice(i, i + n);
      i += n - 1;
      inClass = true;
      continue;
    }
    if (" \t\n\r\f\v".includes(c)) continue;
    if (c === "#") {
      while (i + 1 < src.length && src[i + 1] !== "\n") i++;
      continue;
    }
    out += c;
  }
  return out;
}

// RE2 names the piece it could not parse; look-around openers and back references get the one
// refusal text whatever the parser called them.
function isUnsupportedSyntax(err: RE2JSException): boolean {
  const piece = "input" in err && typeof err.input === "string" ? err.input : "";
  return /^\(\?(?:=|!|<=|<!)/.test(piece) || /^\\(?:[1-9]|k)/.test(piece);
}

/** Compiles a `$regex` pattern with its `$options`; every refusal is an "invalid_query". */
export function compileRegex(pattern: unknown, options: unknown): NdbRegex {
  if (typeof pattern !== "string") throw invalid("$regex needs a string pattern");
  if (options !== undefined && typeof options !== "string") {
    throw invalid("$options needs a string");
  }
  if (new TextEncoder().encode(pattern).length > MAX_PATTERN_BYTES) {
    throw invalid("$regex pattern is longer than 1024 bytes");
  }
  const flags = new Set<string>();
  for (const letter of options ?? "") {
    if (!OPTION_FLAGS.has(letter)) {
      throw invalid(`unknown $options flag "${letter}": supported flags are i, m, s, x`);
    }
    flags.add(letter);
  }
  let src = flags.has("x") ? stripExtended(pattern) : pattern;
  // Leading flag groups join the options; U (ungreedy) cannot change whether a text matches.
  for (let m = /^\(\?([imsU]+)\)/.exec(src); m; m = /^\(\?([imsU]+)\)/.exec(src)) {
    for (const letter of m[1]!) flags.add(letter);
    src = src.slice(m[0].length);
  }
  let bits = 0;
  for (const letter of flags) bits |= FLAG_BITS[letter] ?? 0;
  try {
    const re = RE2JS.compile(src, bits);
    return { test: (text) => re.test(text) };
  } catch (err) {
    if (!(err instanceof RE2JSException)) throw err;
    if (isUnsupportedSyntax(err)) throw invalid(UNSUPPORTED);
    throw invalid(`$regex: ${err.message}`);
  }
}
