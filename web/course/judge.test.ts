import { describe, expect, it } from "vitest";
import { choiceExercise, listenExercise, speakExercise, writeExercise } from "./exercises";
import {
  answerScore,
  isCorrect,
  maskWord,
  missedWords,
  missingApostrophes,
  normaliseAnswer,
  tileOrder,
  wordMarks,
  writeHint,
} from "./judge";
import {
  apostropheNoteText,
  feedbackPlainText,
  judgedText,
  speakRetryParts,
  writeHintText,
  youSaidText,
} from "./feedback";

describe("normaliseAnswer", () => {
  it.each([
    ["I'm fine, thanks!", ["i", "am", "fine", "thanks"]],
    ["It's 10 o'clock", ["it", "is", "ten", "o'clock"]],
    ["Dont worry", ["do", "not", "worry"]],
    ["Let's go", ["let", "us", "go"]],
    ["cannot", ["can", "not"]],
    ["CAN'T", ["can", "not"]],
    ["cant", ["can", "not"]],
    ["can not", ["can", "not"]],
    ["We’re here", ["we", "are", "here"]],
    ["We`ve won", ["we", "have", "won"]],
    ["They'll see", ["they", "will", "see"]],
    ["He'd like it", ["he'd", "like", "it"]],
    ["You'm", ["you'm"]],
    ["Pip's hat", ["pip's", "hat"]],
    ["Where's Pip?", ["where", "is", "pip"]],
    ["im here", ["i", "am", "here"]],
    ["$10", ["ten"]],
    ["twenty-one", ["twenty", "one"]],
    ["05 and 12345", ["05", "and", "12345"]],
    ["0", ["zero"]],
    ["21", ["twenty", "one"]],
    ["101", ["one", "hundred", "one"]],
    ["1100", ["one", "thousand", "one", "hundred"]],
    ["2024", ["two", "thousand", "twenty", "four"]],
    ["90 100 3000", ["ninety", "one", "hundred", "three", "thousand"]],
    ["Olá, café‘s", ["ol", "caf", "s"]],
    ["   ", []],
    ["The constructor", ["the", "constructor"]],
  ])("%j", (text, words) => {
    expect(normaliseAnswer(text)).toEqual(words);
  });
});

describe("answerScore and isCorrect", () => {
  it("scores contractions and punctuation as the same words", () => {
    expect(answerScore("I am fine, thanks.", "I'm fine thanks")).toBe(1);
  });

  it("divides by the longer list and gives 0 for an empty side", () => {
    expect(
      answerScore("The goat ate Leo's laptop yesterday.", "The goat ate Leo laptop yesterday"),
    ).toBeCloseTo(5 / 6);
    expect(answerScore("Good morning", "Good morning friend")).toBeCloseTo(2 / 3);
    expect(answerScore("Good morning", "   ")).toBe(0);
    expect(answerScore("", "hello")).toBe(0);
  });

  const listen = listenExercise("t-1", "The goat ate Leo's laptop yesterday.", "x");
  const speak = speakExercise("t-2", "The goat ate Leo's laptop yesterday.", "x");
  const write = writeExercise("t-3", "Custa dez dólares.", "It is ten dollars.", "x", [
    "It is $10",
  ]);
  const choice = choiceExercise("t-4", "___ go!", "Let's", ["Let's", "Lets", "Let"], "x");

  it.each([
    ["listen misses the 0.9 mark at 5 of 6", listen, "The goat ate Leo laptop yesterday", false],
    ["speak passes the 0.8 mark at 5 of 6", speak, "The goat ate Leo laptop yesterday", true],
    ["write must match a candidate word for word", write, "it is 10 dollars", true],
    ["write accepts an accept entry", write, "It is $10", true],
    ["write fails with an extra word", write, "it is ten dollars now", false],
    ["a blank typed answer is wrong", write, "  ", false],
    ["no answer is wrong", listen, undefined, false],
    ["a choice is right only by exact string", choice, "Let's", true],
    ["a choice in another case is wrong", choice, "let's", false],
  ] as const)("%s", (_name, exercise, answer, right) => {
    expect(isCorrect(exercise, answer)).toBe(right);
  });
});

describe("wordMarks and missedWords", () => {
  it("marks a display word ok only when all its words were heard", () => {
    expect(wordMarks("I don't understand.", "I do understand")).toEqual([
      { word: "I", ok: true },
      { word: "don't", ok: false },
      { word: "understand.", ok: true },
    ]);
  });

  it("keeps a word with no normalised words ok and skips extra heard words", () => {
    expect(wordMarks("Hello — Pip, my friend!", "um hello pip my my friend")).toEqual([
      { word: "Hello", ok: true },
      { word: "—", ok: true },
      { word: "Pip,", ok: true },
      { word: "my", ok: true },
      { word: "friend!", ok: true },
    ]);
  });

  it("matches repeated words in order", () => {
    const marks = wordMarks("one two one three", "one three");
    expect(marks.map((mark) => mark.ok)).toEqual([true, false, false, true]);
    expect(missedWords(marks)).toEqual(["two", "one"]);
  });

  it("strips punctuation from missed words, without duplicates or empty ones", () => {
    expect(
      missedWords([
        { word: "“Café,", ok: false },
        { word: "café!", ok: false },
        { word: "…", ok: false },
        { word: "ok", ok: true },
        { word: "(Pip)", ok: false },
      ]),
    ).toEqual(["Café", "café", "Pip"]);
  });
});

describe("missingApostrophes", () => {
  it.each([
    ["Im fine, dont worry", ["I'm", "don't"]],
    ["I'm fine, don't worry", []],
    ["DONT dont-cant", ["don't", "can't"]],
    ["constructor", []],
  ])("%j", (text, forms) => {
    expect(missingApostrophes(text)).toEqual(forms);
  });
});

describe("tileOrder", () => {
  it.each([
    ["Good morning!", ["morning", "Good"]],
    ["My name is Pip.", ["is", "name", "Pip", "My"]],
    ["How are you?", ["are", "you", "How"]],
    ["Hello", ["Hello"]],
    ["  ...  ", []],
  ])("%j", (answer, tiles) => {
    expect(tileOrder(answer)).toEqual(tiles);
  });

  it("keeps every word of the answer", () => {
    const answer = "There is a big red dragon on the roof of Pip's house.";
    expect([...tileOrder(answer)].sort()).toEqual(
      [
        "There",
        "is",
        "a",
        "big",
        "red",
        "dragon",
        "on",
        "the",
        "roof",
        "of",
        "Pip's",
        "house",
      ].sort(),
    );
  });
});

describe("writeHint", () => {
  const good = ["Good morning!"];
  it.each([
    ["", { right: 0, next: "G _ _ _", done: false }],
    ["Good m", { right: 1, next: "m _ _ _ _ _ _", done: false }],
    ["Good mo", { right: 1, next: "m o _ _ _ _ _", done: false }],
    ["Good mx", { right: 1, wrong: "mx", next: "m _ _ _ _ _ _", done: false }],
    ["Good morning", { right: 2, done: true }],
    ["good morning!", { right: 2, done: true }],
    ["Good morning friend", { right: 2, wrong: "friend", done: false }],
    ["Good morning friend ", { right: 2, wrong: "friend", done: false }],
    ["Good ", { right: 1, next: "m _ _ _ _ _ _", done: false }],
    ["Bad morning", { right: 0, wrong: "bad", next: "G _ _ _", done: false }],
  ])("%j", (typed, hint) => {
    expect(writeHint(good, typed)).toEqual(hint);
  });

  it("prefers a candidate without a wrong word on a tie", () => {
    expect(writeHint(["How are you?", "How are you doing?"], "How are you d")).toEqual({
      right: 3,
      next: "d _ _ _ _",
      done: false,
    });
  });

  it("keeps the candidate with the most right words", () => {
    expect(writeHint(["It costs ten dollars.", "It is ten dollars."], "It is t")).toEqual({
      right: 2,
      next: "t _ _",
      done: false,
    });
  });

  it("masks the sentence's first word capitalised", () => {
    expect(maskWord("morning", "", true)).toBe("M _ _ _ _ _ _");
    expect(maskWord("hi", "hiya", false)).toBe("h i");
  });
});

describe("feedback texts", () => {
  it.each([
    [{ right: 2, done: true }, "Pronto! A frase está completa."],
    [
      { right: 1, wrong: "mx", next: "m _ _ _ _ _ _", done: false },
      "“mx” não é a palavra aqui. Tente: m _ _ _ _ _ _",
    ],
    [
      { right: 2, wrong: "friend", done: false },
      "“friend” não é a palavra aqui. A frase já terminou.",
    ],
    [{ right: 0, next: "G _ _ _", done: false }, "Primeira palavra: G _ _ _"],
    [
      { right: 1, next: "m _ _ _ _ _ _", done: false },
      "Certo até aqui! Próxima palavra: m _ _ _ _ _ _",
    ],
  ])("write hint %j", (hint, text) => {
    expect(writeHintText(hint)).toBe(text);
  });

  it("words judged answers, apostrophes and what was heard", () => {
    expect(judgedText(true, false, "Hello", 10)).toBe("Correct! +10 XP");
    expect(judgedText(true, true, "Hello", 10)).toBe("Correct!");
    expect(judgedText(false, false, "Hello", 10)).toBe('The answer is "Hello"');
    expect(apostropheNoteText(["I'm", "don't"])).toBe("Na escrita, use o apóstrofo: I'm, don't");
    expect(youSaidText("good morning")).toBe("You said “good morning”");
  });

  it("names the missed words in bold, joined with a final and", () => {
    const parts = speakRetryParts(["morning", "Captain", "Pepper"], "good", 1);
    expect(feedbackPlainText(parts)).toBe(
      "Not yet. I did not hear morning, Captain and Pepper. Listen, then try again: 1 try left.",
    );
    expect(parts.filter((part) => part.bold).map((part) => part.text)).toEqual([
      "morning",
      "Captain",
      "Pepper",
    ]);
    expect(feedbackPlainText(speakRetryParts(["Pip"], "hello", 2))).toBe(
      "Not yet. I did not hear Pip. Listen, then try again: 2 tries left.",
    );
    expect(feedbackPlainText(speakRetryParts([], "hello pip", 1))).toBe(
      "Not yet. You said “hello pip”. Try again: 1 try left.",
    );
  });
});
