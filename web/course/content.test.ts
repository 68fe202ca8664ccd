// The content check: every rule of the course's shape and wording that a machine can see.
import { describe, expect, it } from "vitest";
import {
  CHEST_LESSONS,
  HINT_WORLDS,
  LEVEL_BANDS,
  PLACE_WORDS,
  STAGES,
  WORLDS,
  britishChoice,
  choiceExercise,
  fullSentence,
  listenExercise,
  speakExercise,
  writeExercise,
  type Exercise,
  type Level,
  type World,
} from "./index";

/** Kind orders: C choice, L listen, S speak, W write. */
const LONG_ORDER = "CLSCCWCLSCWCLWCSCLCSWC";
const WRITING_ORDER = "CLSCWCLCWSCWLCSWCLSCWC";
const NUMBERS_ORDER = "CLSCLWCCLSCWCLCSWCLSCW";
const SHORT_ORDER = "CCCCLS";
const WRITING_LESSONS = new Set([
  "w0-past",
  "w0-irregular",
  "w0-future",
  "w0-should",
  "w0-ever",
  "w0-places",
  "w0-feelings",
  "w0-if",
]);
const FARM_LONG_LESSONS = new Set(["w1-animals", "w1-clothes", "w1-jobs"]);

/** The id stem of every lesson: exercise ids are stored in learners' documents, so they never change. */
const STEMS: Readonly<Record<string, string>> = {
  "w0-hello": "nhe",
  "w0-numbers": "nnu",
  "w0-be": "nbe",
  "w0-family": "nfa",
  "w0-things": "nth",
  "w0-there": "ntr",
  "w0-living": "nli",
  "w0-kitchen": "nki",
  "w0-bathroom": "nba",
  "w0-bedroom": "nbd",
  "w0-routine": "nro",
  "w0-questions": "nqu",
  "w0-food": "nfo",
  "w0-can": "nca",
  "w0-play": "npl",
  "w0-now": "nno",
  "w0-music": "nmu",
  "w0-time": "nti",
  "w0-past-be": "npb",
  "w0-past": "npa",
  "w0-irregular": "nir",
  "w0-future": "nfu",
  "w0-compare": "nco",
  "w0-much": "nmc",
  "w0-should": "nsh",
  "w0-ever": "nev",
  "w0-places": "npc",
  "w0-feelings": "nfe",
  "w0-if": "nif",
  "w1-to": "to",
  "w1-of": "of",
  "w1-for": "for",
  "w1-inon": "inon",
  "w1-at": "at",
  "w1-animals": "fan",
  "w1-clothes": "fcl",
  "w1-jobs": "fjo",
  "w2-past": "past",
  "w2-questions": "ques",
  "w2-articles": "art",
  "w2-much": "much",
  "w3-smalltalk": "small",
  "w3-polite": "polite",
  "w3-british": "br",
  "w3-transport": "trans",
  "w3-perfect": "perf",
  "w3-shopping": "shop",
  "w3-directions": "dir",
  "w3-time": "time",
  "w3-food": "food",
  "w4-american": "us",
  "w4-going": "going",
  "w4-better": "better",
  "w4-money": "money",
  "w4-phrasal": "phrasal",
  "w4-if": "if",
  "w4-slang": "slang",
  "w5-explain": "explain",
  "w5-can": "can",
  "w5-toobig": "too",
  "w5-food": "taste",
  "w5-must": "must",
  "w5-tried": "tried",
};

/** The kinds of thing on the map that open a word card. */
const PLACE_KINDS = (
  "barn cow horse pig sheep chicken haystack scarecrow crops clothesshop townhall playground " +
  "cozyhouse musichouse treehouse shipwreck mushroom tent wizard balloon gatehouse dragon treasure " +
  "signpost cauldron toadstool pylon toyshop bakery clockhouse healer inn oak pine flower home taxi " +
  "pizza subway theater hotdog statue gas motel mesa cactus ranger studio cinema surfshack hillsign " +
  "kpalace hanok ntower pagoda foodtent kmarket bbq karaoke spa kpop hillhouse harubang cherry " +
  "tangerine house school library cafe market hotel fortress mountain river airport plane " +
  "clocktower cornershop chippy bnb westend chemist postbox lamp bench busstop phonebox bus pub " +
  "tearoom tube museum palace terrace wheel stadium arena castle coaster rocket tower lifeguard " +
  "umbrella palm rental diner beachhotel port boat customs station restaurant pharmacy lighthouse " +
  "water bridge"
).split(" ");

interface LessonAt {
  readonly world: World;
  readonly level: Level;
}

const LESSONS: readonly LessonAt[] = WORLDS.flatMap((world) =>
  world.levels.filter((level) => level.kind === "lesson").map((level) => ({ world, level })),
);
const ALL_EXERCISES: readonly Exercise[] = LESSONS.flatMap(({ level }) => level.exercises);

function isLong(level: Level): boolean {
  return level.id.startsWith("w0-") || FARM_LONG_LESSONS.has(level.id);
}

function kindOrderOf(level: Level): string {
  if (!isLong(level)) return SHORT_ORDER;
  if (level.id === "w0-numbers") return NUMBERS_ORDER;
  return WRITING_LESSONS.has(level.id) ? WRITING_ORDER : LONG_ORDER;
}

const KIND_LETTER = { choice: "C", listen: "L", speak: "S", write: "W" } as const;

// Language check. Portuguese words that are not English words, so that no English line can pass as
// Portuguese. "a", "as", "do", "no" and "e" are left out: English has them too, or quotes them.
const PORTUGUESE_WORDS = new Set(
  (
    "é o os ao aos à às da das de dos em na nas nos num numa um uma uns umas com para pra por pelo " +
    "pela pelos pelas que quem qual quais quando como onde não você vocês eu ele ela eles elas nós " +
    "meu minha meus minhas seu sua seus suas dele dela isso isto esse essa esses essas este esta " +
    "estes estas aquele aquela aqui lá já também mas ou mais muito muita muitos muitas está " +
    "estou estão estamos são somos tem têm temos tenho ter foi foram vai vou vamos quer querem " +
    "usa usam usamos diga dizer dizemos diz fala falamos significa pede vira fica ficam pode " +
    "podemos precisa chama chamamos mostra indica palavra palavras frase perguntas pergunta " +
    "resposta verbo depois antes sempre nunca hoje ontem amanhã agora ainda então cada outro outra " +
    "coisa casa bom boa bons boas dia tarde noite oi olá tchau obrigado obrigada mesmo só porque " +
    "sem sobre entre tudo gosta gosto quanto quantos quanta quantas custa custam dois duas três " +
    "quatro cinco seis sete oito nove dez onze doze treze quatorze catorze quinze dezesseis " +
    "dezessete dezoito dezenove vinte trinta quarenta cinquenta cem"
  ).split(" "),
);
// Letters that English words do not have; é, á, í, ó and ú also mark Portuguese, but an English
// line may hold them in a borrowed word such as "café".
const PORTUGUESE_ONLY_LETTERS = /[ãõçâêôà]/;
const PORTUGUESE_LETTERS = /[ãõçâêôàáéíóú]/;
// Common English words: an English line has at least one of them.
const ENGLISH_WORDS = new Set(
  (
    "the a an is are was were be been am of to for from in on at by with without and or but not " +
    "no so as than then if when where why how what which who whose this that these those here " +
    "there it its i me my you your he him his she her we us our they them their someone something " +
    "people person has have had do does did can could would should will must may might say says " +
    "said ask asks use uses used mean means word words verb noun adjective adverb question answer " +
    "sentence phrase past present future plural singular polite formal informal very too also " +
    "only just more most some any many much all every each other same different never always " +
    "often usually one two both after before british american"
  ).split(" "),
);

/** The words of a line outside its double-quoted parts (quoted parts hold the English being taught). */
function unquotedWords(text: string): string[] {
  return text
    .replace(/"[^"]*"/g, " ")
    .toLowerCase()
    .split(/[^\p{L}']+/u)
    .filter((word) => word !== "");
}

/** Words that can only be Portuguese. */
function portugueseWords(text: string): string[] {
  return unquotedWords(text).filter(
    (word) => PORTUGUESE_WORDS.has(word) || PORTUGUESE_ONLY_LETTERS.test(word),
  );
}

function readsAsPortuguese(text: string): boolean {
  return unquotedWords(text).some(
    (word) => PORTUGUESE_WORDS.has(word) || PORTUGUESE_LETTERS.test(word),
  );
}

function readsAsEnglish(text: string): boolean {
  return !readsAsPortuguese(text) && unquotedWords(text).some((word) => ENGLISH_WORDS.has(word));
}

/** The English the learner reads, hears or says: the sentences, options and answers. */
function englishTexts(ex: Exercise): string[] {
  switch (ex.kind) {
    case "choice":
      return [ex.sentence, ...ex.options];
    case "write":
      return [ex.answer, ...ex.accept];
    default:
      return [ex.sentence];
  }
}

function allTexts(ex: Exercise): string[] {
  const hint = "hint" in ex && ex.hint !== undefined ? [ex.hint] : [];
  const accept = ex.kind === "write" ? ex.accept : [];
  const options = ex.kind === "choice" ? ex.options : [];
  return [ex.prompt, ex.sentence, ex.answer, ex.explain, ...hint, ...accept, ...options];
}

function wordCount(text: string): number {
  return text.split(/\s+/).filter((word) => /[A-Za-z0-9]/.test(word)).length;
}

const NEWCOMER = new Set(STAGES[0]?.levels ?? []);

/** Everything wrong with one lesson, one line per fault. */
function lessonFaults(level: Level): string[] {
  const faults: string[] = [];
  const fault = (ex: Exercise, text: string) => faults.push(`${ex.id}: ${text}`);
  const long = isLong(level);
  const british = level.id === "w3-british";
  const american = level.id === "w4-american";
  const choicePrompt = british
    ? "Choose the British word"
    : american
      ? "Choose the American word"
      : "Choose the right word";

  const kinds = level.exercises.map((ex) => KIND_LETTER[ex.kind]).join("");
  if (kinds !== kindOrderOf(level))
    faults.push(`kind order ${kinds}, expected ${kindOrderOf(level)}`);

  level.exercises.forEach((ex, i) => {
    if (ex.id !== `${STEMS[level.id]}-${i + 1}`)
      fault(ex, `id should be ${STEMS[level.id]}-${i + 1}`);
    if (ex.explain.trim() === "") fault(ex, "no explanation");
    else if (long && !readsAsPortuguese(ex.explain)) fault(ex, "explanation is not Portuguese");
    else if (!long && !readsAsEnglish(ex.explain)) fault(ex, "explanation is not English");
    for (const text of allTexts(ex)) {
      if (/[\u2018\u2019\u201c\u201d]/.test(text))
        fault(ex, `curly quote in ${JSON.stringify(text)}`);
      if (text !== text.trim() || /\s{2}|\n/.test(text))
        fault(ex, `stray whitespace in ${JSON.stringify(text)}`);
    }
    for (const text of englishTexts(ex)) {
      if (portugueseWords(text).length > 0) fault(ex, `Portuguese in ${JSON.stringify(text)}`);
    }

    const hint = "hint" in ex ? ex.hint : undefined;
    const wantsHint = long && ex.kind !== "write";
    if (wantsHint && hint === undefined) fault(ex, "no hint");
    if (!wantsHint && "hint" in ex) fault(ex, "has a hint");
    if (hint !== undefined && !readsAsPortuguese(hint)) fault(ex, "hint is not Portuguese");

    switch (ex.kind) {
      case "choice":
        if (ex.prompt !== choicePrompt) fault(ex, `prompt should be "${choicePrompt}"`);
        if (ex.sentence.split("___").length !== 2) fault(ex, 'not exactly one "___" gap');
        if (ex.options.length !== 3) fault(ex, `${ex.options.length} options`);
        if (new Set(ex.options).size !== ex.options.length) fault(ex, "repeated option");
        if (!ex.options.includes(ex.answer)) fault(ex, "answer is not among the options");
        if (ex.options.some((option) => option.includes("___"))) fault(ex, "gap in an option");
        break;
      case "listen":
      case "speak": {
        if (ex.answer !== ex.sentence) fault(ex, "answer differs from the sentence");
        if (/\d/.test(ex.sentence)) fault(ex, "digits in a spoken sentence");
        if (ex.sentence.includes("___")) fault(ex, "gap in a spoken sentence");
        const words = wordCount(ex.sentence);
        const most = NEWCOMER.has(level.id) ? 6 : 12;
        if (words < 2 || words > most) fault(ex, `${words} words (2 to ${most})`);
        break;
      }
      case "write":
        if (!readsAsPortuguese(ex.sentence)) fault(ex, "sentence to translate is not Portuguese");
        if (ex.answer.trim() === "") fault(ex, "no model answer");
        if (new Set([ex.answer, ...ex.accept]).size !== ex.accept.length + 1)
          fault(ex, "accept repeats a translation");
        break;
    }
  });

  const positions = level.exercises.flatMap((ex) =>
    ex.kind === "choice" ? [ex.options.indexOf(ex.answer)] : [],
  );
  if (positions.length > 1 && new Set(positions).size === 1)
    faults.push(`the right option is always option ${(positions[0] ?? 0) + 1}`);
  return faults;
}

describe("the language check", () => {
  it.each([
    '"Hello" é "olá": use quando você encontra alguém.',
    'De manhã dizemos "good morning".',
    "Oi, Ember! Boa tarde!",
    "Custa dez dólares.",
    "Sente no sofá, Jojo.",
  ])("reads %j as Portuguese", (text) => {
    expect(readsAsPortuguese(text)).toBe(true);
    expect(readsAsEnglish(text)).toBe(false);
  });

  it.each([
    'Two uses of "to": before a verb, and to a person.',
    "British: lift. American: elevator.",
    'We say "a" before a consonant sound, as in "a cup".',
    'Say "café" for the place and "coffee" for the drink.',
  ])("reads %j as English", (text) => {
    expect(readsAsEnglish(text)).toBe(true);
    expect(readsAsPortuguese(text)).toBe(false);
  });

  it("does not count quoted Portuguese in an English line, nor quoted English in a Portuguese one", () => {
    expect(readsAsPortuguese('"Obrigado" is said by a man.')).toBe(false);
    expect(readsAsPortuguese('"Good afternoon, how are you?"')).toBe(false);
    // An English sentence may borrow a word such as "café"; an explanation quotes it.
    expect(portugueseWords("Meet me at the café at ten.")).toEqual([]);
    expect(readsAsEnglish("Meet me at the café at ten.")).toBe(false);
    // Words that both languages have decide nothing.
    expect(readsAsPortuguese('No plural, use "there are".')).toBe(false);
  });
});

describe("the lesson check", () => {
  const listen = listenExercise("to-5", "I need to talk to the team.", 'Two uses of "to".');
  const base: readonly Exercise[] = [
    choiceExercise(
      "to-1",
      "I want ___ go home.",
      "to",
      ["for", "to", "at"],
      'Use "to" before a verb.',
    ),
    choiceExercise(
      "to-2",
      "Give it ___ me.",
      "to",
      ["to", "of", "at"],
      'Use "to" before a person.',
    ),
    choiceExercise("to-3", "She went ___ the bank.", "to", ["at", "in", "to"], '"Go to" a place.'),
    choiceExercise(
      "to-4",
      "Say hi ___ Finn.",
      "to",
      ["to", "for", "of"],
      'Say something "to" someone.',
    ),
    listen,
    speakExercise("to-6", "Welcome to the farm.", 'We say "welcome to" a place.'),
  ];
  const lessonOf = (exercises: readonly Exercise[]): Level => ({
    id: "w1-to",
    title: "To",
    kind: "lesson",
    exercises,
  });
  const replaced = (i: number, ex: Exercise) => base.map((old, j) => (j === i ? ex : old));

  it("finds nothing wrong in a sound lesson", () => {
    expect(lessonFaults(lessonOf(base))).toEqual([]);
  });

  it.each<[string, readonly Exercise[], string]>([
    [
      "kinds out of order",
      [...base.slice(4, 5), ...base.slice(1, 4), ...base.slice(0, 1), ...base.slice(5)],
      "kind order LCCCCS",
    ],
    ["a missing exercise", base.slice(0, 5), "kind order CCCCL, expected CCCCLS"],
    ["ids out of order", replaced(4, { ...listen, id: "to-7" }), "to-7: id should be to-5"],
    [
      "two gaps",
      replaced(
        0,
        choiceExercise("to-1", "I want ___ go ___.", "to", ["for", "to", "at"], "Use it."),
      ),
      'to-1: not exactly one "___" gap',
    ],
    [
      "no gap",
      replaced(0, choiceExercise("to-1", "I want to go.", "to", ["for", "to", "at"], "Use it.")),
      'to-1: not exactly one "___" gap',
    ],
    [
      "an answer not among the options",
      replaced(0, choiceExercise("to-1", "I want ___ go.", "To", ["for", "to", "at"], "Use it.")),
      "to-1: answer is not among the options",
    ],
    [
      "two options",
      replaced(0, choiceExercise("to-1", "I want ___ go.", "to", ["for", "to"], "Use it.")),
      "to-1: 2 options",
    ],
    [
      "a repeated option",
      replaced(0, choiceExercise("to-1", "I want ___ go.", "to", ["to", "to", "at"], "Use it.")),
      "to-1: repeated option",
    ],
    [
      "a spoken answer unlike its sentence",
      replaced(4, { ...listen, answer: "I need to talk." }),
      "to-5: answer differs from the sentence",
    ],
    [
      "digits in a spoken sentence",
      replaced(5, speakExercise("to-6", "Welcome to room 12.", "We say it.")),
      "to-6: digits in a spoken sentence",
    ],
    [
      "a spoken sentence too long",
      replaced(
        5,
        speakExercise(
          "to-6",
          "Welcome to the farm where the cows and the pigs sleep all day long.",
          "We say it.",
        ),
      ),
      "to-6: 14 words (2 to 12)",
    ],
    [
      "a hint in a short lesson",
      replaced(
        4,
        listenExercise(
          "to-5",
          "I need to talk to the team.",
          "Two uses.",
          "Preciso falar com a equipe.",
        ),
      ),
      "to-5: has a hint",
    ],
    [
      "a Portuguese explanation in a short lesson",
      replaced(
        1,
        choiceExercise(
          "to-2",
          "Give it ___ me.",
          "to",
          ["to", "of", "at"],
          'Use "to" antes de uma pessoa.',
        ),
      ),
      "to-2: explanation is not English",
    ],
    [
      "a British prompt outside British words",
      replaced(1, britishChoice("to-2", "Give it ___ me.", "to", ["to", "of", "at"], "Use it.")),
      'to-2: prompt should be "Choose the right word"',
    ],
    [
      "a curly apostrophe",
      replaced(5, speakExercise("to-6", "Let\u2019s go to the farm.", "We say it.")),
      'to-6: curly quote in "Let\u2019s go to the farm."',
    ],
    [
      "a double space",
      replaced(5, speakExercise("to-6", "Welcome to  the farm.", "We say it.")),
      'to-6: stray whitespace in "Welcome to  the farm."',
    ],
    [
      "the right option always first",
      base.map((ex) =>
        ex.kind === "choice"
          ? {
              ...ex,
              options: [ex.answer, "of", "at"].map((o, i) => (i > 0 && o === ex.answer ? "in" : o)),
            }
          : ex,
      ),
      "the right option is always option 1",
    ],
  ])("reports %s", (_name, exercises, fault) => {
    expect(lessonFaults(lessonOf(exercises)).join("\n")).toContain(fault);
  });
});

describe("every lesson", () => {
  describe.each(LESSONS)("$level.id", ({ level }) => {
    it("keeps every rule of its shape and wording", () => {
      expect(lessonFaults(level)).toEqual([]);
    });
  });

  it("has a stem of its own, named in the table of stems", () => {
    expect(LESSONS.map(({ level }) => level.id)).toEqual(Object.keys(STEMS));
    expect(new Set(Object.values(STEMS)).size).toBe(Object.keys(STEMS).length);
  });

  it("repeats no sentence of another lesson", () => {
    const lessonOfSentence = new Map<string, string>();
    const repeats: string[] = [];
    for (const { level } of LESSONS) {
      for (const ex of level.exercises) {
        const key = unquotedWords(fullSentence(ex)).join(" ");
        const first = lessonOfSentence.get(key);
        if (first === undefined) lessonOfSentence.set(key, level.id);
        else if (first !== level.id) repeats.push(`${ex.id} repeats ${first}: ${key}`);
      }
    }
    expect(repeats).toEqual([]);
  });

  it("gives ids unique across the whole course", () => {
    const ids = ALL_EXERCISES.map((ex) => ex.id);
    expect(ids.filter((id, i) => ids.indexOf(id) !== i)).toEqual([]);
  });
});

describe("the telling rows", () => {
  const fixed: readonly Exercise[] = [
    choiceExercise(
      "nhe-1",
      "___, Pip! Good morning!",
      "Hello",
      ["Hello", "Bye", "Thanks"],
      '"Hello" é "olá": use quando você encontra alguém.',
      "Olá, Pip! Bom dia!",
    ),
    listenExercise(
      "nhe-2",
      "Hi, Ember! Good afternoon!",
      '"Hi" é um "oi" informal e "good afternoon" é "boa tarde".',
      "Oi, Ember! Boa tarde!",
    ),
    speakExercise(
      "nhe-3",
      "Good morning, Captain Pepper!",
      'De manhã dizemos "good morning".',
      "Bom dia, Capitão Pepper!",
    ),
    writeExercise(
      "nhe-14",
      "Como você está?",
      "How are you?",
      'A pergunta é sempre nesta ordem: "How are you?".',
      ["How are you doing?"],
    ),
    writeExercise(
      "nnu-22",
      "Custa dez dólares.",
      "It is ten dollars.",
      'Para dizer o preço, comece com "It is".',
      ["It costs ten dollars", "It is 10 dollars", "It costs 10 dollars", "It is $10"],
    ),
    britishChoice(
      "br-1",
      "Take the ___ to the fifth floor.",
      "lift",
      ["lift", "elevator", "stairs"],
      "British: lift. American: elevator.",
    ),
    listenExercise(
      "to-5",
      "I need to talk to the team.",
      'Two uses of "to": before a verb, and to a person.',
    ),
  ];
  for (const row of fixed) {
    it(`${row.id} stands word for word`, () => {
      expect(ALL_EXERCISES.find((ex) => ex.id === row.id)).toEqual(row);
    });
  }
});

describe("the levels", () => {
  const levels = WORLDS.flatMap((world) => world.levels.map((level) => ({ world, level })));
  const levelIds = new Set(levels.map(({ level }) => level.id));

  it("are 139 in six worlds: 63 lessons, 70 talks, 6 bosses, each world ending with its boss", () => {
    expect(WORLDS.map((world) => [world.id, world.title, world.levels.length])).toEqual([
      ["w0", "Neverland", 46],
      ["w1", "Farm Island", 15],
      ["w2", "Harbor Town", 9],
      ["w3", "London", 22],
      ["w4", "United States", 26],
      ["w5", "South Korea", 21],
    ]);
    const count = (kind: string) => levels.filter(({ level }) => level.kind === kind).length;
    expect([count("lesson"), count("talk"), count("boss")]).toEqual([63, 70, 6]);
    for (const world of WORLDS) {
      expect(world.levels.map((level) => level.kind).indexOf("boss")).toBe(world.levels.length - 1);
    }
  });

  it("have unique ids that begin with their world's id", () => {
    expect(levelIds.size).toBe(levels.length);
    expect(levels.filter(({ world, level }) => !level.id.startsWith(`${world.id}-`))).toEqual([]);
  });

  it("pair every talk and boss with its own topic and no exercises, and no lesson with a topic", () => {
    for (const { world, level } of levels) {
      if (level.kind === "lesson") {
        expect(level.topicId, level.id).toBeUndefined();
      } else {
        expect(level.topicId, level.id).toMatch(/^[a-z][a-z0-9-]*$/);
        expect(level.exercises, level.id).toEqual([]);
        if (world.id === "w0") expect(level.topicId, level.id).toMatch(/^never-/);
      }
    }
    const topics = levels.flatMap(({ level }) =>
      level.topicId === undefined ? [] : [level.topicId],
    );
    expect(new Set(topics).size).toBe(topics.length);
  });

  it("named by the stages, bands and chests all exist, and chests are lessons", () => {
    const named = [
      ...STAGES.flatMap((stage) => [stage.first, ...stage.levels]),
      ...LEVEL_BANDS.flatMap((band) => band.levels),
      ...CHEST_LESSONS,
    ];
    expect(named.filter((id) => !levelIds.has(id))).toEqual([]);
    const lessonIds = new Set(LESSONS.map(({ level }) => level.id));
    expect([...CHEST_LESSONS].filter((id) => !lessonIds.has(id))).toEqual([]);
    expect([...HINT_WORLDS].filter((id) => !WORLDS.some((world) => world.id === id))).toEqual([]);
  });
});

describe("the place words", () => {
  const entries = Object.entries(PLACE_WORDS);

  it("are the 116 kinds the map draws, 37 of them with a tip", () => {
    expect(Object.keys(PLACE_WORDS).sort()).toEqual([...PLACE_KINDS].sort());
    expect(entries.filter(([, place]) => place.tip !== undefined)).toHaveLength(37);
  });

  it("each have a capitalised English word, a meaning, two to eight sentences and at most a one-line tip", () => {
    const faults = entries.flatMap(([key, place]) => {
      const out: string[] = [];
      if (!/^[A-Z]/.test(place.word)) out.push(`${key}: word is not capitalised`);
      if (place.meaning.trim() === "") out.push(`${key}: no meaning`);
      if (place.sentences.length < 2 || place.sentences.length > 8)
        out.push(`${key}: ${place.sentences.length} sentences`);
      const tips = place.tip === undefined ? [] : [place.tip];
      if (!tips.every(readsAsEnglish)) out.push(`${key}: the tip is not English`);
      for (const text of [place.word, ...place.sentences, ...tips]) {
        if (portugueseWords(text).length > 0) out.push(`${key}: Portuguese in ${text}`);
        if (/[\u2018\u2019\u201c\u201d\n]/.test(text) || text !== text.trim())
          out.push(`${key}: curly quote or stray whitespace in ${text}`);
      }
      if (new Set(place.sentences).size !== place.sentences.length)
        out.push(`${key}: repeated sentence`);
      if (!place.sentences.every((sentence) => /[.!?]$/.test(sentence)))
        out.push(`${key}: a sentence without its final stop`);
      return out;
    });
    expect(faults).toEqual([]);
  });

  it('keep "barn" and "taxi" as they were fixed', () => {
    expect(PLACE_WORDS["barn"]?.word).toBe("Barn");
    expect(PLACE_WORDS["barn"]?.meaning).toBe("celeiro");
    expect(PLACE_WORDS["barn"]?.sentences).toHaveLength(4);
    expect(PLACE_WORDS["barn"]?.sentences[0]).toBe("The cows sleep in the barn.");
    expect(PLACE_WORDS["taxi"]?.word).toBe("Taxi");
    expect(PLACE_WORDS["taxi"]?.meaning).toBe('táxi (nos EUA também "cab")');
    expect(PLACE_WORDS["taxi"]?.sentences).toHaveLength(3);
    expect(PLACE_WORDS["taxi"]?.tip).toBeDefined();
  });
});

/** British and American spellings of one word: a world writes one of them (typed answers take both). */
const SPELLING_PAIRS: readonly (readonly [british: RegExp, american: RegExp])[] = [
  [/\bfavourite/i, /\bfavorite/i],
  [/\bcolour/i, /\bcolor/i],
  [/\bneighbour/i, /\bneighbor/i],
  [/\bflavour/i, /\bflavor/i],
  [/\bcentre\b/i, /\bcenter\b/i],
  [/\btravell/i, /\btravel(ed|ing)\b/i],
  [/\borganis/i, /\borganiz/i],
];

/** The spellings a world shows: its sentences, options and model answers (not the accepted variants). */
function shownTexts(ex: Exercise): string[] {
  return ex.kind === "choice" ? [ex.sentence, ...ex.options] : [ex.sentence, ex.answer];
}

describe("the spelling of each world", () => {
  it.each(WORLDS.map((world) => [world.id, world] as const))(
    "%s writes each word one way",
    (_id, world) => {
      const texts = world.levels.flatMap((level) => level.exercises.flatMap(shownTexts));
      const mixed = SPELLING_PAIRS.filter(
        ([british, american]) =>
          texts.some((text) => british.test(text)) && texts.some((text) => american.test(text)),
      );
      expect(
        mixed.map(([british, american]) => `${british.source} and ${american.source}`),
      ).toEqual([]);
    },
  );
});

describe("the course in full", () => {
  const longLessons = LESSONS.filter(({ level }) => isLong(level)).map(({ level }) => level);

  it("holds 890 exercises (435/160/159/136) in 23 + 8 + 1 long lessons", () => {
    const count = (kind: Exercise["kind"]) => ALL_EXERCISES.filter((ex) => ex.kind === kind).length;
    expect(ALL_EXERCISES).toHaveLength(890);
    expect([count("choice"), count("listen"), count("speak"), count("write")]).toEqual([
      435, 160, 159, 136,
    ]);
    const shapes = longLessons.map((level) =>
      ["choice", "listen", "speak", "write"]
        .map((kind) => level.exercises.filter((ex) => ex.kind === kind).length)
        .join("/"),
    );
    const tally = (shape: string) => shapes.filter((s) => s === shape).length;
    expect(longLessons).toHaveLength(32);
    expect([tally("10/4/4/4"), tally("9/4/4/5"), tally("9/5/4/4")]).toEqual([23, 8, 1]);
  });
});
