import { describe, expect, it } from "vitest";
import { choiceExercise, listenExercise, speakExercise, writeExercise } from "./exercises";
import { doubleMetaphone } from "double-metaphone";
import {
  answerScore,
  heardAs,
  isCorrect,
  namedWords,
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
    ["$10", ["ten", "dollars"]],
    ["twenty-one", ["twenty", "one"]],
    ["05 and 12345", ["05", "and", "12345"]],
    ["0", ["zero"]],
    ["21", ["twenty", "one"]],
    ["101", ["one", "hundred", "one"]],
    ["1100", ["one", "thousand", "one", "hundred"]],
    ["2024", ["two", "thousand", "twenty", "four"]],
    ["90 100 3000", ["ninety", "one", "hundred", "three", "thousand"]],
    ["Olá, café‘s", ["ol", "caf", "'s"]],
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

describe("written forms of what is said", () => {
  // Each row: a written form and the same thing in words; either may be the answer.
  it.each([
    ["The cake is $5.", "The cake is five dollars."],
    ["It costs $1.", "It costs one dollar."],
    ["It is $10.50.", "It is ten dollars fifty."],
    ["That is £12.50.", "That is twelve pounds fifty."],
    ["Only €3, please.", "Only three euros, please."],
    ["A coin of 5¢.", "A coin of five cents."],
    ["A 50p coin.", "A fifty pence coin."],
    ["It is $0.50.", "It is fifty cents."],
    ["It's $10.00", "It is ten dollars."],
    ["A tip of 20% is expected.", "A tip of twenty percent is expected."],
    ["The car is $1,200.", "The car is one thousand two hundred dollars."],
    ["It's 8:00.", "It's eight o'clock."],
    ["We eat at 7:30.", "We eat at seven thirty."],
    ["The shop opens at 08:30.", "The shop opens at eight thirty."],
    ["The bus is at 7:05.", "The bus is at seven oh five."],
    ["The train leaves at 12:45.", "The train leaves at twelve forty-five."],
    ["I get up at 6:00 a.m.", "I get up at six am."],
    ["The shop opens at 9am.", "The shop opens at nine a.m."],
    ["The film starts at 8:30 pm.", "The film starts at eight thirty p.m."],
    ["We leave at 7p.m.", "We leave at seven pm."],
    ["It costs 1p.", "It costs one penny."],
    ["My birthday is on May 1st.", "My birthday is on May first."],
    ["She came 2nd.", "She came second."],
    ["We live on the 3rd floor.", "We live on the third floor."],
    ["It is June 21st.", "It is June twenty-first."],
    ["It is the 12th of May.", "It is the twelfth of May."],
    ["It is his 100th birthday.", "It is his one hundredth birthday."],
    ["It is the 40th day.", "It is the fortieth day."],
    ["We will call Dr. Fern.", "We will call Doctor Fern."],
    ["Mr. Pip is here.", "Mister Pip is here."],
    ["Mrs. Pepper is here.", "Missus Pepper is here."],
    ["OK, let's go.", "Okay, let's go."],
    ["My favourite colour is grey.", "My favorite color is gray."],
    ["We travelled to the theatre.", "We traveled to the theater."],
    ["She organised it and realised it was late.", "She organized it and realized it was late."],
    ["Let‘s go home.", "Let's go home."],
    ["I don‘t know.", "I don't know."],
  ])("%j and %j are the same words", (written, said) => {
    expect(normaliseAnswer(written)).toEqual(normaliseAnswer(said));
    for (const [answer, typed] of [
      [written, said],
      [said, written],
    ] as const) {
      expect(isCorrect(listenExercise("t-1", answer, "x"), typed)).toBe(true);
      expect(isCorrect(writeExercise("t-2", "x", answer, "x"), typed)).toBe(true);
    }
  });

  it.each([
    ["21th", ["21th"]],
    ["0th", ["0th"]],
    ["25:00", ["twenty", "five", "00"]],
    ["3:7", ["three", "seven"]],
    ["$12345", ["12345", "dollars"]],
    ["5 dollars", ["five", "dollars"]],
    ["10 am", ["ten", "am"]],
    ["I am here", ["i", "am", "here"]],
  ])("leaves %j as plain words and numbers", (text, words) => {
    expect(normaliseAnswer(text)).toEqual(words);
  });

  it('takes "lets" as "let\'s" only where the answer holds "let\'s"', () => {
    expect(
      isCorrect(listenExercise("t-1", "Let's go to the beach.", "x"), "lets go to the beach"),
    ).toBe(true);
    expect(
      isCorrect(listenExercise("t-1", "Let us go to the beach.", "x"), "lets go to the beach"),
    ).toBe(false);
    expect(answerScore("She lets us play.", "she lets us play")).toBe(1);
    expect(answerScore("She lets us play.", "she let's us play")).toBeCloseTo(3 / 5);
    expect(writeHint(["Let's go."], "lets g")).toEqual({ right: 2, next: "g _", done: false });
    expect(normaliseAnswer("lets go")).toEqual(["lets", "go"]);
  });

  // Answers without these forms score as they always did.
  it.each([
    ["I am fine, thanks.", "I'm fine thanks", 1],
    ["The goat ate Leo's laptop yesterday.", "The goat ate Leo laptop yesterday", 5 / 6],
    ["It's 10 o'clock.", "It is ten o'clock", 1],
    ["It is ten dollars.", "it is 10 dollars", 1],
    ["She lets us play.", "She let us play", 3 / 4],
    ["The doctor is here.", "The doctor is here", 1],
    ["I live in room 12.", "I live in room twelve", 1],
    ["We have 3 dogs and 21 cats.", "We have three dogs and twenty one cats", 1],
    ["Good morning", "Good morning friend", 2 / 3],
    ["I don't understand.", "I do understand", 3 / 4],
    ["Dont worry.", "Do not worry", 1],
    ["He'd like it.", "He would like it", 2 / 4],
  ])("%j against %j scores %d", (expected, given, score) => {
    expect(answerScore(expected, given)).toBeCloseTo(score, 10);
  });
});

describe("names that sound alike, in spoken answers only", () => {
  const codesEqual = (a: string, b: string) =>
    doubleMetaphone(a).join() === doubleMetaphone(b).join();

  it("lets a recogniser's spelling of a name pass a speak exercise and mark the word heard", () => {
    const speak = speakExercise("t-1", "Her name is Skye.", "x");
    expect(isCorrect(speak, "Her name is Sky.")).toBe(true);
    expect(answerScore(speak.answer, "her name is sky", "spoken")).toBe(1);
    expect(wordMarks(speak.answer, "Her name is Sky.", "spoken").map((m) => m.ok)).toEqual([
      true,
      true,
      true,
      true,
    ]);
  });

  it("joins two heard words that sound like one name", () => {
    expect(answerScore("Zuzu can't read yet.", "zoo zoo can't read yet", "spoken")).toBe(1);
    expect(
      answerScore(
        "We won't forget your birthday, Zuzu.",
        "we won't forget your birthday zoo zoo",
        "spoken",
      ),
    ).toBe(1);
    expect(wordMarks("Zuzu is my friend.", "zoo zoo is my friend", "spoken")[0]).toEqual({
      word: "Zuzu",
      ok: true,
    });
  });

  it("keeps exact spelling for typed answers", () => {
    expect(isCorrect(listenExercise("t-1", "Her name is Skye.", "x"), "Her name is Sky.")).toBe(
      false,
    );
    expect(isCorrect(writeExercise("t-2", "x", "Her name is Skye.", "x"), "Her name is Sky.")).toBe(
      false,
    );
    expect(answerScore("Her name is Skye.", "Her name is Sky.")).toBe(3 / 4);
    expect(wordMarks("Her name is Skye.", "Her name is Sky.")[3]).toEqual({
      word: "Skye.",
      ok: false,
    });
  });

  it.each([
    ["Sky", "ski"],
    ["Sky", "sly"],
    ["Skye", "sky"],
    ["Pip", "pop"],
    ["Fern", "farm"],
    ["Bibi", "baby"],
    ["Gus", "goose"],
  ])("takes %j as heard in %j exactly when their codes are equal", (name, heard) => {
    const same = codesEqual(name.toLowerCase(), heard);
    expect(answerScore(`I met ${name} today.`, `I met ${heard} today`, "spoken")).toBe(
      same ? 1 : 3 / 4,
    );
  });

  it("keeps exact spelling for words other than names, whose codes leave the vowels out", () => {
    // Same codes, different words: a learner who says "sheep" has not said "ship".
    expect(codesEqual("ship", "sheep")).toBe(true);
    expect(answerScore("That is a big ship.", "that is a big sheep", "spoken")).toBe(4 / 5);
    expect(answerScore("I love my family.", "I live my family", "spoken")).toBe(3 / 4);
    expect(wordMarks("That is a big ship.", "that is a big sheep", "spoken")[4]).toEqual({
      word: "ship.",
      ok: false,
    });
  });

  it("finds the names of a sentence, a first word included, but not I nor rewritten words", () => {
    expect([...namedWords("Zuzu can't read yet.")]).toEqual(["zuzu"]);
    expect([...namedWords("Good morning, Captain Pepper!")]).toEqual(["good", "captain", "pepper"]);
    expect([...namedWords("Those are Sir Toast's books.")]).toEqual(["those", "sir", "toast's"]);
    expect([...namedWords("Let's ask Dr. Fern, I think.")]).toEqual(["fern"]);
  });

  it("takes no heard word for a name when it is itself one of the expected words", () => {
    expect(heardAs(["sky", "and", "skye"], new Set(["skye"]), ["sky", "and", "sky"])).toEqual([
      "sky",
      "and",
      "sky",
    ]);
    expect(
      heardAs(["zuzu", "is", "here"], new Set(["zuzu"]), ["zoo", "zoo", "is", "here"]),
    ).toEqual(["zuzu", "is", "here"]);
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
