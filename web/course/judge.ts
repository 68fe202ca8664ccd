import { doubleMetaphone } from "double-metaphone";
import type { Exercise, ExerciseKind } from "./types";

/** Lowest similarity that counts as right, by exercise kind (a choice is compared exactly). */
export const PASS_SCORES: Readonly<Record<ExerciseKind, number>> = {
  choice: 1,
  listen: 0.9,
  speak: 0.8,
  write: 1,
};

/** Contractions replaced as whole words. */
export const CONTRACTIONS: Readonly<Record<string, string>> = {
  "can't": "can not",
  cannot: "can not",
  "won't": "will not",
  "shan't": "shall not",
  "let's": "let us",
  "i'm": "i am",
};

/** Suffix contractions, tried in this order. */
export const CONTRACTION_SUFFIXES: readonly (readonly [suffix: string, full: string])[] = [
  ["n't", "not"],
  ["'re", "are"],
  ["'ve", "have"],
  ["'ll", "will"],
];

/** Stems whose "'s" means "is" (a possessive such as "pip's" stays one word). */
export const IS_STEMS: ReadonlySet<string> = new Set([
  "he",
  "she",
  "it",
  "that",
  "there",
  "here",
  "what",
  "who",
  "where",
  "how",
]);

/** Words typed without their apostrophe, mapped to the written form. */
export const APOSTROPHE_FREE_FORMS: Readonly<Record<string, string>> = {
  dont: "don't",
  doesnt: "doesn't",
  didnt: "didn't",
  isnt: "isn't",
  arent: "aren't",
  wasnt: "wasn't",
  werent: "weren't",
  cant: "can't",
  wont: "won't",
  couldnt: "couldn't",
  shouldnt: "shouldn't",
  wouldnt: "wouldn't",
  havent: "haven't",
  hasnt: "hasn't",
  mustnt: "mustn't",
  im: "I'm",
  ive: "I've",
  youre: "you're",
  theyre: "they're",
  thats: "that's",
  whats: "what's",
};

const UNITS = [
  "zero",
  "one",
  "two",
  "three",
  "four",
  "five",
  "six",
  "seven",
  "eight",
  "nine",
  "ten",
  "eleven",
  "twelve",
  "thirteen",
  "fourteen",
  "fifteen",
  "sixteen",
  "seventeen",
  "eighteen",
  "nineteen",
];
const TENS = ["", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"];

/** Below one hundred, as words. */
function smallNumberWords(n: number): string[] {
  if (n < 20) return [UNITS[n]!];
  const tens = TENS[Math.floor(n / 10)]!;
  return n % 10 === 0 ? [tens] : [tens, UNITS[n % 10]!];
}

/** One to four digits (no leading zero unless "0") as number words, with no "and" and no hyphen. */
function numberWords(digits: string): string[] {
  const n = Number(digits);
  const thousands = Math.floor(n / 1000);
  const hundreds = Math.floor((n % 1000) / 100);
  const rest = n % 100;
  const words: string[] = [];
  if (thousands > 0) words.push(...smallNumberWords(thousands), "thousand");
  if (hundreds > 0) words.push(...smallNumberWords(hundreds), "hundred");
  if (rest > 0 || words.length === 0) words.push(...smallNumberWords(rest));
  return words;
}

const SPELLED_NUMBER = /^(0|[1-9][0-9]{0,3})$/;

/** The last word of a number made ordinal: "one" gives "first", "twenty" "twentieth". */
const ORDINAL_WORDS: Readonly<Record<string, string>> = {
  one: "first",
  two: "second",
  three: "third",
  five: "fifth",
  eight: "eighth",
  nine: "ninth",
  twelve: "twelfth",
};

function ordinalSuffix(n: number): string {
  if (n % 100 >= 11 && n % 100 <= 13) return "th";
  return ["th", "st", "nd", "rd"][n % 10] ?? "th";
}

/** "21st" as "twenty first"; a wrong suffix ("21th") is no ordinal and stays as it is. */
function ordinalWords(digits: string, suffix: string): string | undefined {
  const n = Number(digits);
  if (n === 0 || ordinalSuffix(n) !== suffix) return undefined;
  const words = numberWords(digits);
  const last = words.pop()!;
  const ordinal = Object.hasOwn(ORDINAL_WORDS, last)
    ? ORDINAL_WORDS[last]!
    : last.endsWith("y")
      ? `${last.slice(0, -1)}ieth`
      : `${last}th`;
  return [...words, ordinal].join(" ");
}

/** Currency signs before an amount: the unit, its singular, and the unit of its hundredths. */
const CURRENCIES: Readonly<Record<string, readonly [many: string, one: string, cents: string]>> = {
  $: ["dollars", "dollar", "cent"],
  "£": ["pounds", "pound", "penny"],
  "€": ["euros", "euro", "cent"],
};

function hundredths(count: number, unit: string): string {
  if (unit === "penny") return `${count} ${count === 1 ? "penny" : "pence"}`;
  return `${count} ${count === 1 ? unit : `${unit}s`}`;
}

/** "$10.50" as "10 dollars 50", "$0.50" as "50 cents": the way the amount is said aloud. */
function moneyWords(sign: string, whole: string, cents: string | undefined): string {
  const [many, one, small] = CURRENCIES[sign]!;
  const amount = Number(whole.replace(/,/g, ""));
  const part = cents === undefined ? 0 : Number(cents);
  if (amount === 0 && part > 0) return ` ${hundredths(part, small)} `;
  const main = `${amount} ${amount === 1 ? one : many}`;
  return part > 0 ? ` ${main} ${part} ` : ` ${main} `;
}

/** "8:00" as "8 o'clock" ("8 am" with am or pm), "7:05" as "7 oh 5", "12:45" as "12 45". */
function clockWords(hour: string, minutes: string, half: string | undefined): string {
  const h = Number(hour);
  const m = Number(minutes);
  const ampm = half === undefined ? "" : ` ${half}`;
  if (m === 0) return half === undefined ? ` ${h} o'clock ` : ` ${h}${ampm} `;
  return m < 10 ? ` ${h} oh ${m}${ampm} ` : ` ${h} ${m}${ampm} `;
}

/**
 * Written forms that a recogniser or a learner uses for what is said in words: money, percentages,
 * clock times and ordinals. Runs on the lower-cased text while its signs are still there.
 */
function spellWrittenForms(text: string): string {
  return (
    text
      .replace(
        /([$£€])\s?([0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)(?:\.([0-9]{2}))?(?![0-9])/g,
        (_m, sign, whole, cents) =>
          moneyWords(sign as string, whole as string, cents as string | undefined),
      )
      // "a.m." and "8pm" as the words "am" and "pm", before "7p" can be read as pence.
      .replace(/(?<![a-z])([ap])\.m\b\.?/g, "$1m")
      .replace(/\b([0-9]{1,2}(?::[0-9]{2})?)(am|pm)\b/g, "$1 $2")
      .replace(/\b([0-9]+)\s?¢/g, (_m, count) => ` ${hundredths(Number(count), "cent")} `)
      .replace(/\b([0-9]+)\s?%/g, "$1 percent ")
      .replace(/\b([0-9]+)p\b/g, (_m, count) => ` ${hundredths(Number(count), "penny")} `)
      .replace(
        /\b([01]?[0-9]|2[0-4]):([0-5][0-9])\b(?:\s*(am|pm)\b)?/g,
        (_m, hour, minutes, half) =>
          clockWords(hour as string, minutes as string, half as string | undefined),
      )
      .replace(
        /\b([1-9][0-9]{0,3})(st|nd|rd|th)\b/g,
        (whole, digits, suffix) => ordinalWords(digits as string, suffix as string) ?? whole,
      )
  );
}

/** Titles and short forms, as the words they are said as. */
const SAID_AS: Readonly<Record<string, string>> = {
  dr: "doctor",
  mr: "mister",
  mrs: "missus",
  ok: "okay",
};

/** A table entry of the word itself, never a property inherited from Object (a learner may type "constructor"). */
function entry(table: Readonly<Record<string, string>>, word: string): string | undefined {
  return Object.hasOwn(table, word) ? table[word] : undefined;
}

/** British and American spellings of one word, compared as one (each world keeps its own). */
const ONE_SPELLING: Readonly<Record<string, string>> = {
  favourite: "favorite",
  favourites: "favorites",
  colour: "color",
  colours: "colors",
  colourful: "colorful",
  flavour: "flavor",
  flavours: "flavors",
  neighbour: "neighbor",
  neighbours: "neighbors",
  centre: "center",
  theatre: "theater",
  theatres: "theaters",
  travelled: "traveled",
  travelling: "traveling",
  grey: "gray",
  organise: "organize",
  organised: "organized",
  realise: "realize",
  realised: "realized",
};

function expandWord(word: string, letsIsLetUs: boolean): string[] {
  const said = entry(SAID_AS, word) ?? entry(ONE_SPELLING, word);
  if (said !== undefined) return [said];
  if (letsIsLetUs && word === "lets") return ["let", "us"];
  const written = entry(APOSTROPHE_FREE_FORMS, word)?.toLowerCase() ?? word;
  const whole = entry(CONTRACTIONS, written);
  if (whole !== undefined) return whole.split(" ");
  for (const [suffix, full] of CONTRACTION_SUFFIXES) {
    if (written.length > suffix.length && written.endsWith(suffix)) {
      return [written.slice(0, -suffix.length), full];
    }
  }
  if (written.endsWith("'s") && IS_STEMS.has(written.slice(0, -2))) {
    return [written.slice(0, -2), "is"];
  }
  return [written];
}

function normaliseWords(text: string, letsIsLetUs: boolean): string[] {
  const cleaned = spellWrittenForms(text.toLowerCase().replace(/[\u2018\u2019`]/g, "'")).replace(
    /[^a-z0-9'\s]/g,
    " ",
  );
  return cleaned
    .split(/\s+/)
    .filter((piece) => piece !== "")
    .flatMap((word) => expandWord(word, letsIsLetUs))
    .flatMap((word) => (SPELLED_NUMBER.test(word) ? numberWords(word) : [word]));
}

/** Lower-cased words with punctuation, contractions, short numbers, money and times made uniform. */
export function normaliseAnswer(text: string): string[] {
  return normaliseWords(text, false);
}

/** "lets" is also a verb ("she lets us play"): it stands for "let's" only where the answer says that. */
function holdsLets(expected: string): boolean {
  return /(^|[^a-z'])let['\u2018\u2019`]s([^a-z']|$)/i.test(expected);
}

/** The given text's words as judged against one expected text. */
function givenWords(expected: string, given: string): string[] {
  return normaliseWords(given, holdsLets(expected));
}

function soundOf(word: string): string | undefined {
  const letters = word.replace(/[^a-z]/g, "");
  if (letters === "") return undefined;
  const [primary, secondary] = doubleMetaphone(letters);
  return primary === "" ? undefined : `${primary}|${secondary}`;
}

/**
 * The words of the expected text written with a capital letter (names of people and places, and a
 * sentence's first word), as normalised: a recogniser has no one spelling for a name. "I" and words
 * that normalising rewrites ("Let's", "Dr.") are left out.
 */
export function namedWords(expected: string): Set<string> {
  const names = new Set<string>();
  for (const piece of expected.split(/\s+/)) {
    const bare = piece.replace(/^[^A-Za-z]+|[^A-Za-z']+$/g, "");
    if (!/^[A-Z][A-Za-z]*('s)?$/.test(bare) || bare === "I") continue;
    const words = normaliseAnswer(bare);
    if (words.length === 1 && words[0] === bare.toLowerCase()) names.add(words[0]);
  }
  return names;
}

/**
 * A transcript's words with every word that is spelled unlike the expected words but sounds like one
 * of the named ones (the same Double Metaphone codes) taken as that name; two heard words may make
 * one name, as "zoo zoo" makes "Zuzu". Other words keep their exact spelling: the codes leave out
 * vowels, so "sheep" must not pass for "ship".
 */
export function heardAs(
  expected: readonly string[],
  names: ReadonlySet<string>,
  heard: readonly string[],
): string[] {
  const known = new Set(expected);
  const bySound = new Map<string, string>();
  for (const word of expected) {
    const sound = names.has(word) ? soundOf(word) : undefined;
    if (sound !== undefined && !bySound.has(sound)) bySound.set(sound, word);
  }
  const out: string[] = [];
  for (let i = 0; i < heard.length; i++) {
    const word = heard[i]!;
    if (known.has(word)) {
      out.push(word);
      continue;
    }
    const next = heard[i + 1];
    if (next !== undefined && !known.has(next)) {
      const pair = soundOf(word + next);
      const joined = pair === undefined ? undefined : bySound.get(pair);
      if (joined !== undefined) {
        out.push(joined);
        i++;
        continue;
      }
    }
    const sound = soundOf(word);
    out.push((sound === undefined ? undefined : bySound.get(sound)) ?? word);
  }
  return out;
}

function lcsLength(expected: readonly string[], given: readonly string[]): number {
  let row = new Array<number>(given.length + 1).fill(0);
  for (const word of expected) {
    const next = new Array<number>(given.length + 1).fill(0);
    for (let j = 1; j <= given.length; j++) {
      next[j] = given[j - 1] === word ? row[j - 1]! + 1 : Math.max(row[j]!, next[j - 1]!);
    }
    row = next;
  }
  return row[given.length]!;
}

/** How the given text came: typed keeps exact spelling, spoken lets sound-alike words match. */
export type AnswerMode = "typed" | "spoken";

/** Similarity of two texts from 0 to 1: common words in order over the longer word list. */
export function answerScore(expected: string, given: string, mode: AnswerMode = "typed"): number {
  const a = normaliseAnswer(expected);
  const typed = givenWords(expected, given);
  const b = mode === "spoken" ? heardAs(a, namedWords(expected), typed) : typed;
  if (a.length === 0 || b.length === 0) return 0;
  return lcsLength(a, b) / Math.max(a.length, b.length);
}

/** Whether the learner's answer (a picked option, a typed or transcribed text) is right. */
export function isCorrect(exercise: Exercise, answer: string | null | undefined): boolean {
  if (answer === null || answer === undefined) return false;
  if (exercise.kind === "choice") return answer === exercise.answer;
  const candidates =
    exercise.kind === "write" ? [exercise.answer, ...exercise.accept] : [exercise.answer];
  const pass = PASS_SCORES[exercise.kind];
  const mode: AnswerMode = exercise.kind === "speak" ? "spoken" : "typed";
  return candidates.some((candidate) => answerScore(candidate, answer, mode) >= pass);
}

export interface WordMark {
  /** One word of the expected sentence exactly as written there. */
  readonly word: string;
  readonly ok: boolean;
}

/** Marks each written word of the expected text as heard in the given text or not. */
export function wordMarks(expected: string, given: string, mode: AnswerMode = "typed"): WordMark[] {
  const display = expected.split(/\s+/).filter((piece) => piece !== "");
  const parts = display.map((word) => normaliseAnswer(word));
  const exp: string[] = [];
  const owner: number[] = [];
  parts.forEach((words, index) => {
    for (const word of words) {
      exp.push(word);
      owner.push(index);
    }
  });
  const typed = givenWords(expected, given);
  const got = mode === "spoken" ? heardAs(exp, namedWords(expected), typed) : typed;

  // lcs[i][j]: longest common subsequence of exp[i..] and got[j..].
  const lcs: number[][] = Array.from({ length: exp.length + 1 }, () =>
    new Array<number>(got.length + 1).fill(0),
  );
  for (let i = exp.length - 1; i >= 0; i--) {
    for (let j = got.length - 1; j >= 0; j--) {
      lcs[i]![j] =
        exp[i] === got[j] ? lcs[i + 1]![j + 1]! + 1 : Math.max(lcs[i + 1]![j]!, lcs[i]![j + 1]!);
    }
  }

  const matched = new Array<number>(display.length).fill(0);
  let pointer = 0;
  for (let i = 0; i < exp.length; i++) {
    while (
      pointer < got.length &&
      got[pointer] !== exp[i] &&
      lcs[i]![pointer + 1]! >= lcs[i + 1]![pointer]!
    ) {
      pointer++;
    }
    if (pointer < got.length && got[pointer] === exp[i]) {
      matched[owner[i]!]!++;
      pointer++;
    }
  }
  return display.map((word, index) => ({ word, ok: matched[index] === parts[index]!.length }));
}

/** The words that were not heard, bare of surrounding punctuation, each once. */
export function missedWords(marks: readonly WordMark[]): string[] {
  const seen = new Set<string>();
  for (const mark of marks) {
    if (mark.ok) continue;
    const bare = mark.word.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, "");
    if (bare !== "") seen.add(bare);
  }
  return [...seen];
}

/** Written forms of the words typed without their apostrophe ("Im fine" gives "I'm"). */
export function missingApostrophes(text: string): string[] {
  const forms = new Set<string>();
  for (const piece of text.toLowerCase().split(/[^a-z']+/)) {
    const form = entry(APOSTROPHE_FREE_FORMS, piece);
    if (form !== undefined) forms.add(form);
  }
  return [...forms];
}

/** The tiles of a write exercise: the answer's words in a fixed shuffled order. */
export function tileOrder(answer: string): string[] {
  const words = answer
    .split(/\s+/)
    .map((piece) => piece.replace(/^[^a-zA-Z0-9']+|[^a-zA-Z0-9']+$/g, ""))
    .filter((word) => word !== "");
  const keyed = words.map((word, position) => {
    let key = position * 7 + answer.length;
    for (const char of word) key = (key * 31 + char.codePointAt(0)!) % 9973;
    return { word, position, key };
  });
  keyed.sort((a, b) => a.key - b.key || a.position - b.position);
  const order = keyed.map((entry) => entry.word);
  const unchanged = keyed.every((entry, index) => entry.position === index);
  if (unchanged && order.length >= 2) order.push(order.shift()!);
  return order;
}

/** A word with only its first characters shown: "morning" with nothing typed is "m _ _ _ _ _ _". */
export function maskWord(word: string, typedPrefix: string, first: boolean): string {
  const chars = [...word];
  const shown = Math.min(chars.length, Math.max(1, [...typedPrefix].length));
  const masked = chars.map((char, index) => (index < shown ? char : "_"));
  if (first && masked.length > 0) masked[0] = masked[0]!.toUpperCase();
  return masked.join(" ");
}

export interface WriteHint {
  /** Leading normalised words that are right. */
  readonly right: number;
  /** The first typed word that is wrong. */
  readonly wrong?: string;
  /** The masked next expected word. */
  readonly next?: string;
  /** The whole sentence is typed. */
  readonly done: boolean;
}

function hintFor(
  candidate: readonly string[],
  complete: readonly string[],
  partial: string,
): WriteHint {
  let matched = 0;
  while (
    matched < candidate.length &&
    matched < complete.length &&
    candidate[matched] === complete[matched]
  ) {
    matched++;
  }
  const nextWord = candidate[matched];
  const usedUp = nextWord === undefined;
  const runsPast = usedUp && (complete.length > matched || partial !== "");
  let wrong: string | undefined;
  if (complete.length > matched) {
    wrong = complete[matched];
  } else if (runsPast || (partial !== "" && !nextWord!.startsWith(partial))) {
    wrong = partial !== "" ? partial : complete[matched];
  }
  const completes = partial !== "" && partial === nextWord && matched === candidate.length - 1;
  const done = wrong === undefined && (usedUp || completes);
  const hint: { right: number; wrong?: string; next?: string; done: boolean } = {
    right: matched + (completes ? 1 : 0),
    done,
  };
  if (wrong !== undefined) hint.wrong = wrong;
  if (nextWord !== undefined && !done) {
    hint.next = maskWord(nextWord, wrong === undefined ? partial : "", matched === 0);
  }
  return hint;
}

/** The live hint while a write exercise is typed; candidates are the answer, then the accepted ones. */
export function writeHint(candidates: readonly string[], typed: string): WriteHint {
  const insideWord = typed !== "" && !/\s$/.test(typed);
  let best: WriteHint | undefined;
  for (const candidate of candidates) {
    const complete = givenWords(candidate, typed);
    const partial = insideWord ? (complete.pop() ?? "") : "";
    const hint = hintFor(normaliseAnswer(candidate), complete, partial);
    if (
      best === undefined ||
      hint.right > best.right ||
      (hint.right === best.right && best.wrong !== undefined && hint.wrong === undefined)
    ) {
      best = hint;
    }
  }
  return best ?? { right: 0, done: false };
}
