import { describe, expect, it } from "vitest";
import { STYLES, fillRequest, normaliseSpeechText, speechKey, talkStyle } from "./index";

describe("normaliseSpeechText", () => {
  it.each([
    ["a blank of underscores", "I ___ a student.", "I, a student."],
    ["the same blank as full stops", "I ... a student.", "I, a student."],
    ["an ellipsis character at the end", "Well…", "Well"],
    ["a blank at the start", "___ are you?", "are you?"],
    ["a spaced double hyphen", "Wait -- go", "Wait, go"],
    ["a spaced em dash", "Yes — of course", "Yes, of course"],
    ["an unspaced dash stays", "well-known—really", "well-known—really"],
    ["a comma before a full stop", "Hello, .", "Hello."],
    ["a comma before a question mark", "Is it ___?", "Is it?"],
    ["a comma before a closing quote", 'He said "wait ___"', 'He said "wait"'],
    ["a comma before a closing parenthesis", "(a ___)", "(a)"],
    ["a mark followed by a comma", "Hi! ___ there", "Hi! there"],
    ["a word in asterisks at the start", "*Hello* world", "Hello world"],
    ["markup characters", "a#b~c`d|e<f>g[h]i{j}k\\l", "a b c d e f g h i j k l"],
    ["whitespace runs and ends", "  Good \n\t morning ,  ", "Good morning"],
    ["nothing but a blank", " ___ ", ""],
  ])("%s", (_what, text, normalised) => {
    expect(normaliseSpeechText(text)).toBe(normalised);
  });
});

describe("speechKey", () => {
  const request = (text: string, land?: string) => fillRequest({ text, land });

  it("joins model, voice, style and normalised text with U+0000 and no land without a tag", () => {
    const key = speechKey(request("I ___ a student.", "w1"));
    expect(key).toBe(["gpt-4o-mini-tts", "coral", STYLES.tutor, "I, a student."].join("\u0000"));
    expect(speechKey(request("I ___ a student.", "w2"))).toBe(key);
  });

  it("uses the voices tag in place of the model and adds the land only with it", () => {
    const w1 = speechKey(request("Hello", "w1"), "set-3");
    expect(w1).toBe(["set-3", "coral", STYLES.tutor, "Hello", "land w1"].join("\u0000"));
    expect(speechKey(request("Hello", "w2"), "set-3")).not.toBe(w1);
    expect(speechKey(request("Hello"), "set-3")).toBe(
      ["set-3", "coral", STYLES.tutor, "Hello"].join("\u0000"),
    );
  });

  it("shares one key for texts that differ only in the blank while the sent texts differ", () => {
    const a = request("I  ___ a   student.");
    const b = request("I ... a student.");
    expect(a.text).toBe("I ___ a student.");
    expect(b.text).toBe("I ... a student.");
    expect(speechKey(a)).toBe(speechKey(b));
  });

  it("keeps a given voice and style apart from the defaults", () => {
    const slow = fillRequest({ text: "Hi", voice: "onyx", style: STYLES.slow });
    expect(slow).toEqual({ text: "Hi", voice: "onyx", style: STYLES.slow });
    expect(speechKey(slow)).not.toBe(speechKey(fillRequest({ text: "Hi" })));
  });
});

describe("talkStyle", () => {
  it.each([
    [{ accent: "british", level: "A1" }, STYLES.british],
    [{ accent: "korean" }, STYLES.korean],
    [{ level: "A2" }, STYLES.beginner],
    [{ level: "B1" }, STYLES.tutor],
    [{}, STYLES.tutor],
  ])("%j", (topic, style) => {
    expect(talkStyle(topic)).toBe(style);
  });
});
