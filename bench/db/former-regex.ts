// The former translation of RE2 patterns into JavaScript regular expressions, kept only as the
// reference of the regex benchmark (bench/db/regex.mjs): the engine matches with re2js.

import { NdbError } from "../../web/db/errors";

const MAX_PATTERN_BYTES = 1024;
const OPTION_FLAGS = new Set(["i", "m", "s", "x"]);

const POSIX_CLASSES: Record<string, string> = {
  alnum: "0-9A-Za-z",
  alpha: "A-Za-z",
  ascii: "\\x00-\\x7F",
  blank: "\\t ",
  cntrl: "\\x00-\\x1F\\x7F",
  digit: "0-9",
  graph: "!-~",
  lower: "a-z",
  print: " -~",
  punct: "!-\\/:-@\\[-`{-~",
  space: "\\t\\n\\v\\f\\r ",
  upper: "A-Z",
  word: "0-9A-Za-z_",
  xdigit: "0-9A-Fa-f",
};

const invalid = (text: string) => new NdbError("invalid_query", text);

/** Length of the class opener at `i` ("[", then "^" and/or "]" that belong to the class). */
function classOpenerLength(src: string, i: number): number {
  let j = i + 1;
  if (src[j] === "^") j++;
  if (src[j] === "]") j++;
  return j - i;
}

// Extended mode: drops unescaped white space and "#" comments outside classes.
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

// One pass outside-class aware: refuses back references and rewrites \A, \z, (?P< and POSIX classes.
function rewrite(src: string): string {
  let out = "";
  let inClass = false;
  for (let i = 0; i < src.length; i++) {
    const c = src[i]!;
    if (c === "\\") {
      const next = src[i + 1] ?? "";
      if (!inClass && (/[1-9]/.test(next) || src.startsWith("k<", i + 1))) {
        throw invalid("$regex: look-around and back references are not supported (RE2 syntax)");
      }
      if (!inClass && next === "A") out += "^";
      else if (!inClass && next === "z") out += "$";
      else out += c + next;
      i++;
      continue;
    }
    if (inClass) {
      if (src.startsWith("[:", i)) {
        const end = src.indexOf(":]", i + 2);
        if (end > 0) {
          const name = src.slice(i + 2, end);
          const ranges = POSIX_CLASSES[name];
          out += ranges ?? src.slice(i, end + 2);
          i = end + 1;
          continue;
        }
      }
      if (c === "]") inClass = false;
      out += c;
      continue;
    }
    if (c === "[") {
      // A "]" right after the opener is a literal in RE2; JavaScript reads "[]" as an empty class.
      const n = classOpenerLength(src, i);
      out += src.slice(i, i + n).replace(/\]$/, "\\]");
      i += n - 1;
      inClass = true;
      continue;
    }
    if (src.startsWith("(?P<", i)) {
      out += "(?<";
      i += 3;
      continue;
    }
    out += c;
  }
  return out;
}

/** Compiles a `$regex` pattern with its `$options`; every refusal is an "invalid_query". */
export function formerCompileRegex(pattern: unknown, options: unknown): RegExp {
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
  flags.delete("x");
  for (let m = /^\(\?([imsU]+)\)/.exec(src); m; m = /^\(\?([imsU]+)\)/.exec(src)) {
    for (const letter of m[1]!) if (letter !== "U") flags.add(letter);
    src = src.slice(m[0].length);
  }
  if (/\(\?(?:=|!|<=|<!)/.test(src)) {
    throw invalid("$regex: look-around and back references are not supported (RE2 syntax)");
  }
  src = rewrite(src);
  const jsFlags = [...flags].sort().join("");
  try {
    return new RegExp(src, `${jsFlags}u`);
  } catch {
    try {
      return new RegExp(src, jsFlags);
    } catch (err) {
      throw invalid(`$regex: ${(err as Error).message}`);
    }
  }
}
