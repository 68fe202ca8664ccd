import { describe, expect, it } from "vitest";
import { WORLDS } from "../worlds";
import { CHARACTERS, TALK_TOPICS, charactersOf, deskTopic, findTopic, tutorCharacter } from ".";

const GROUPS: Record<string, string[]> = {
  "Farm Island": ["farm-visit", "clothes-shop", "town-hall"],
  Neverland:
    "never-home never-playground never-musichouse never-treehouse never-ship never-toyshop never-mushroom never-bakery never-circus never-clock never-wizard never-balloon never-market never-healer never-inn never-lighthouse never-gate".split(
      " ",
    ),
  Work: ["standup", "interview", "pitch"],
  "Daily life": ["cafe", "market", "smalltalk"],
  Travel: ["hotel", "customs", "station", "restaurant", "pharmacy", "trip-story", "airport"],
  London:
    "uk-border london-market london-station theatre corner-shop bnb chemist chippy tube tea pub museum garden-party".split(
      " ",
    ),
  "United States":
    "boarding car-rental diner stadium arena theme-park miami-beach us-interview us-taxi pizza subway broadway hotdog gas-station motel ranger studio-tour movie-theater surf-shop audition".split(
      " ",
    ),
  "South Korea":
    "seoul-metro hanbok street-food seoul-tower hanok-stay kpop karaoke korean-bbq ktx temple fish-market korean-spa colour-village jeju-hike family-dinner".split(
      " ",
    ),
};

const PEOPLE: Record<string, [string, string][]> = {
  w0: [
    ["npc-pip", "Pip"],
    ["npc-pepper", "Captain Pepper"],
    ["npc-dotty", "Dotty"],
    ["npc-granny", "Granny Mushroom"],
    ["npc-bun", "Chef Bun"],
    ["npc-jojo", "Jojo"],
    ["npc-tick", "Tick"],
    ["npc-marina", "Marina"],
    ["npc-zuzu", "Zuzu"],
    ["npc-skye", "Skye"],
    ["npc-toast", "Sir Toast"],
    ["npc-fern", "Dr. Fern"],
    ["npc-finn", "Finn"],
    ["npc-luna", "Luna"],
    ["npc-mop", "Mr. Mop"],
    ["npc-bibi", "Bibi"],
    ["npc-melody", "Melody"],
    ["npc-gus", "Old Gus"],
  ],
  w1: [
    ["npc-leo", "Leo"],
    ["npc-mabel", "Mabel"],
    ["npc-rosa", "Chef Rosa"],
    ["npc-marlow", "Captain Marlow"],
    ["npc-farmer", "Farmer Hank"],
    ["npc-coco", "Coco"],
    ["npc-ada", "Mayor Ada"],
    ["npc-nia", "Dr. Nia"],
  ],
  w2: [
    ["npc-okafor", "Mr. Okafor"],
    ["npc-yuki", "Yuki"],
    ["npc-sam", "Sam"],
  ],
  w3: [
    ["npc-poppy", "Poppy"],
    ["npc-reggie", "Reggie"],
    ["npc-nigel", "Nigel"],
    ["npc-nell", "Nell"],
    ["npc-arthur", "Arthur"],
    ["npc-hugo", "Hugo"],
    ["npc-ollie", "Ollie"],
    ["npc-imogen", "Imogen"],
    ["npc-singh", "Mr. Singh"],
    ["npc-priya", "Dr. Priya"],
    ["npc-whitby", "Mrs. Whitby"],
  ],
  w4: [
    ["npc-tony", "Tony"],
    ["npc-grace", "Grace"],
    ["npc-jackson", "Coach Jackson"],
    ["npc-hank", "Hank"],
    ["npc-maya", "Dr. Maya Chen"],
    ["npc-brooke", "Brooke"],
    ["npc-sky", "Sky"],
    ["npc-kai", "Kai"],
    ["npc-lena", "Lena"],
    ["npc-ruiz", "Officer Ruiz"],
    ["npc-earl", "Earl"],
    ["npc-ruth", "Ruth"],
    ["npc-diego", "Diego"],
    ["npc-mia", "Mia"],
    ["npc-zoe", "Zoe"],
    ["npc-walt", "Walt"],
  ],
  w5: [
    ["npc-jiwoo", "Ji-woo"],
    ["npc-park", "Mr. Park"],
    ["npc-kim", "Grandma Kim"],
    ["npc-sooah", "Soo-ah"],
    ["npc-minjun", "Min-jun"],
    ["npc-hyunwoo", "Hyun-woo"],
    ["npc-yuna", "Yuna"],
    ["npc-go", "Mrs. Go"],
  ],
};

const VOICES = [
  "alloy",
  "ash",
  "ballad",
  "coral",
  "echo",
  "fable",
  "nova",
  "onyx",
  "sage",
  "shimmer",
  "verse",
];
// Words a Portuguese line would carry and an English one never does.
const PORTUGUESE = new Set(
  "você não é está obrigado obrigada olá tudo bom dia para com uma seu sua".split(" "),
);
const ALL_TOPICS = [...TALK_TOPICS, ...CHARACTERS.map((c) => c.topic)];

function isEnglishLine(text: string): boolean {
  return (
    text.trim() !== "" &&
    /[.!?]$/.test(text.trim()) &&
    !text
      .toLowerCase()
      .split(/[\s,.!?:;"]+/)
      .some((w) => PORTUGUESE.has(w))
  );
}

describe("talk topics", () => {
  it("lists the situational topics by group, in order, with unique ids", () => {
    const byGroup: Record<string, string[]> = {};
    for (const t of TALK_TOPICS) (byGroup[t.group] ??= []).push(t.id);
    expect(byGroup).toEqual(GROUPS);
    const ids = ALL_TOPICS.map((t) => t.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(TALK_TOPICS).toHaveLength(81);
  });

  it("gives every topic a title, a brief, an English opening and goal, minutes in range and a known voice", () => {
    for (const t of ALL_TOPICS) {
      expect(t.title.trim(), t.id).not.toBe("");
      expect(isEnglishLine(t.brief), `${t.id} brief`).toBe(true);
      expect(isEnglishLine(t.opening), `${t.id} opening`).toBe(true);
      expect(isEnglishLine(t.goal), `${t.id} goal`).toBe(true);
      expect(t.minutes >= 2 && t.minutes <= 10, t.id).toBe(true);
      if (t.voice !== undefined) expect(VOICES, t.id).toContain(t.voice);
      if (t.level !== undefined) expect(["A1", "A2"], t.id).toContain(t.level);
    }
  });

  it("keeps voices to the first two worlds' topics and levels to their groups", () => {
    for (const t of TALK_TOPICS) {
      const early = t.group === "Farm Island" || t.group === "Neverland";
      expect(t.voice !== undefined, t.id).toBe(early);
      expect(t.level !== undefined, t.id).toBe(early);
      expect(t.accent, t.id).toBe(
        t.group === "London" ? "british" : t.group === "South Korea" ? "korean" : undefined,
      );
    }
  });

  it.each([
    ["interview", 10],
    ["us-interview", 6],
    ["family-dinner", 6],
    ["standup", 5],
    ["never-gate", 5],
    ["audition", 5],
  ])("%s runs %i minutes", (id, minutes) => {
    expect(findTopic(id)?.minutes).toBe(minutes);
  });

  it("gives Neverland 12 hosted topics and 5 with a partner, each host a character of its world", () => {
    const never = TALK_TOPICS.filter((t) => t.group === "Neverland");
    expect(never.filter((t) => t.host).length).toBe(12);
    expect(never.filter((t) => t.partner).length).toBe(5);
    for (const t of TALK_TOPICS.filter((x) => x.host)) {
      const host = tutorCharacter(t);
      expect(host?.id, t.id).toBe(t.host);
      expect(t.partner, t.id).toBeUndefined();
    }
    for (const t of TALK_TOPICS.filter((x) => x.group === "Farm Island"))
      expect(charactersOf("w1").map((c) => c.id)).toContain(t.host);
  });

  it("writes the telling rows as given", () => {
    expect(findTopic("standup")).toEqual({
      id: "standup",
      title: "Tech standup",
      group: "Work",
      brief: "You are in the daily meeting of your software team. The tutor is your team lead.",
      opening: "Good morning! So, what did you work on yesterday?",
      goal: "Say what you did yesterday, what you do today, and what blocks you.",
      minutes: 5,
    });
    expect(findTopic("never-inn")).toEqual({
      id: "never-inn",
      partner: "The innkeeper",
      title: "At the Sleepy Dragon inn",
      group: "Neverland",
      level: "A2",
      brief:
        "You arrive at an inn in Neverland where a dragon sleeps on the roof. The tutor works at the front desk.",
      opening:
        "Good evening, and welcome to the Sleepy Dragon! Have you ever stayed with us before?",
      goal: "Get a room: say how many nights, ask the price and what time breakfast is, and tell about one problem in the room.",
      minutes: 4,
      voice: "alloy",
    });
    expect(findTopic("uk-border")).toEqual({
      id: "uk-border",
      title: "UK border",
      group: "London",
      accent: "british",
      brief: "You land in London. The tutor is the border officer: polite, quick and very British.",
      opening:
        "Good afternoon. May I see your passport, please? How long are you staying in the UK?",
      goal: "Say how long you stay, where you sleep, and what you want to see in London.",
      minutes: 3,
    });
  });

  it("finds a topic for every talk and boss level of the course", () => {
    const levels = WORLDS.flatMap((w) => w.levels).filter((l) => l.kind !== "lesson");
    expect(levels.length).toBeGreaterThan(0);
    for (const level of levels) expect(findTopic(level.topicId), level.id).toBeDefined();
  });
});

describe("characters", () => {
  it("stands each listed character in exactly one world, in order", () => {
    const byWorld: Record<string, [string, string][]> = {};
    for (const c of CHARACTERS) (byWorld[c.world] ??= []).push([c.id, c.name]);
    expect(byWorld).toEqual(PEOPLE);
    expect(new Set(CHARACTERS.map((c) => c.id)).size).toBe(64);
  });

  it("builds each character's topic by the rule, with two-sentence stories and a voice", () => {
    for (const c of CHARACTERS) {
      const t = c.topic;
      expect(t.id).toBe(c.id);
      expect(t.title).toBe(`A talk with ${c.name}`);
      expect(t.minutes).toBe(4);
      expect(VOICES).toContain(t.voice);
      expect(t.character).toMatch(
        new RegExp(
          `^${c.name.replace(".", "\\.")}\\. .+ You ask about the life of the learner too, but only on your subject, and you compare it with your own stories\\.$`,
        ),
      );
      expect(c.story.split(/(?<!\b(?:Dr|Mr|Mrs)\.)(?<=[.!?])\s+/).length, c.id).toBe(2);
      expect(c.role.trim(), c.id).not.toBe("");
    }
  });

  it.each([
    ["npc-pip", "People of Neverland", "in Neverland", "A1", undefined],
    ["npc-farmer", "People of the island", "on the island", "A2", undefined],
    ["npc-leo", "People of the island", "on the island", undefined, undefined],
    ["npc-okafor", "People of the island", "on the island", undefined, undefined],
    ["npc-poppy", "People of London", "in London", undefined, "british"],
    ["npc-jiwoo", "People of South Korea", "in South Korea", undefined, "korean"],
    ["npc-tony", "People of the island", "on the island", undefined, undefined],
  ])("applies the regional variant to %s", (id, group, where, level, accent) => {
    const c = CHARACTERS.find((x) => x.id === id)!;
    expect(c.topic.group).toBe(group);
    expect(c.topic.brief).toBe(`You meet ${c.name} ${where}. ${c.story}`);
    expect(c.topic.level).toBe(level);
    expect(c.topic.accent).toBe(accent);
  });

  it("writes Coach Jackson as given", () => {
    const c = CHARACTERS.find((x) => x.id === "npc-jackson")!;
    expect(c.role).toBe("Football coach. Talks about sports and hard work.");
    expect(c.topic.voice).toBe("onyx");
    expect(c.topic.opening).toBe(
      "Hey, champ! You look like you play something. What is your sport?",
    );
    expect(c.topic.goal).toBe(
      "Talk about sports and goals: what you play or watch, how you train, and a goal you have.",
    );
    expect(c.topic.character).toContain(
      "He asks what the learner trains for and what their goals are.",
    );
  });

  it("finds a character's talk by its id after the situational topics", () => {
    expect(findTopic("npc-gus")?.title).toBe("A talk with Old Gus");
    expect(findTopic("nobody")).toBeUndefined();
  });
});

describe("travel desks", () => {
  it("builds the airport of London with its destinations and accent", () => {
    const t = deskTopic("airport", "w3", ["w4", "w2"])!;
    expect(t.id).toBe("travel-airport");
    expect(t.tickets).toEqual([
      { id: "w2", name: "Harbor Town" },
      { id: "w4", name: "United States" },
    ]);
    expect(t.brief).toBe(
      "You are at the check-in desk of the airport of London. There are flights to Harbor Town or United States.",
    );
    expect(t.goal).toMatch(/^Check in for a flight to Harbor Town or United States: /);
    expect(t).toMatchObject({
      group: "Travel",
      desk: { kind: "airport", from: "w3" },
      accent: "british",
      minutes: 3,
      voice: "nova",
    });
  });

  it("builds the port of Farm Island with no accent", () => {
    const t = deskTopic("port", "w1", ["w2"])!;
    expect(t).toMatchObject({
      id: "travel-port",
      minutes: 2,
      voice: "ash",
      desk: { kind: "port", from: "w1" },
    });
    expect(t.accent).toBeUndefined();
    expect(t.brief).toBe(
      "You are at the ticket office of the port of Farm Island. The boat goes to Harbor Town.",
    );
  });

  it.each([
    ["a world the route does not reach", "port", "w1", ["w5"]],
    ["no destination", "airport", "w3", []],
    ["a world with no desk of that kind", "port", "w3", ["w2"]],
  ] as const)("refuses %s", (_why, kind, from, options) => {
    expect(deskTopic(kind, from, options)).toBeNull();
  });
});
