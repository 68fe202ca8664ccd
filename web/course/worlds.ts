import { talkLevel } from "./exercises";
import type { Exercise, Level, World } from "./types";
import { exercises as w0Hello } from "./lessons/w0/hello";
import { exercises as w0Numbers } from "./lessons/w0/numbers";
import { exercises as w0Be } from "./lessons/w0/be";
import { exercises as w0Family } from "./lessons/w0/family";
import { exercises as w0Things } from "./lessons/w0/things";
import { exercises as w0There } from "./lessons/w0/there";
import { exercises as w0Living } from "./lessons/w0/living";
import { exercises as w0Kitchen } from "./lessons/w0/kitchen";
import { exercises as w0Bathroom } from "./lessons/w0/bathroom";
import { exercises as w0Bedroom } from "./lessons/w0/bedroom";
import { exercises as w0Routine } from "./lessons/w0/routine";
import { exercises as w0Questions } from "./lessons/w0/questions";
import { exercises as w0Food } from "./lessons/w0/food";
import { exercises as w0Can } from "./lessons/w0/can";
import { exercises as w0Play } from "./lessons/w0/play";
import { exercises as w0Now } from "./lessons/w0/now";
import { exercises as w0Music } from "./lessons/w0/music";
import { exercises as w0Time } from "./lessons/w0/time";
import { exercises as w0PastBe } from "./lessons/w0/past-be";
import { exercises as w0Past } from "./lessons/w0/past";
import { exercises as w0Irregular } from "./lessons/w0/irregular";
import { exercises as w0Future } from "./lessons/w0/future";
import { exercises as w0Compare } from "./lessons/w0/compare";
import { exercises as w0Much } from "./lessons/w0/much";
import { exercises as w0Should } from "./lessons/w0/should";
import { exercises as w0Ever } from "./lessons/w0/ever";
import { exercises as w0Places } from "./lessons/w0/places";
import { exercises as w0Feelings } from "./lessons/w0/feelings";
import { exercises as w0If } from "./lessons/w0/if";
import { exercises as w1To } from "./lessons/w1/to";
import { exercises as w1Of } from "./lessons/w1/of";
import { exercises as w1For } from "./lessons/w1/for";
import { exercises as w1Inon } from "./lessons/w1/inon";
import { exercises as w1At } from "./lessons/w1/at";
import { exercises as w1Animals } from "./lessons/w1/animals";
import { exercises as w1Clothes } from "./lessons/w1/clothes";
import { exercises as w1Jobs } from "./lessons/w1/jobs";
import { exercises as w2Past } from "./lessons/w2/past";
import { exercises as w2Questions } from "./lessons/w2/questions";
import { exercises as w2Articles } from "./lessons/w2/articles";
import { exercises as w2Much } from "./lessons/w2/much";
import { exercises as w3Smalltalk } from "./lessons/w3/smalltalk";
import { exercises as w3Polite } from "./lessons/w3/polite";
import { exercises as w3British } from "./lessons/w3/british";
import { exercises as w3Transport } from "./lessons/w3/transport";
import { exercises as w3Perfect } from "./lessons/w3/perfect";
import { exercises as w3Shopping } from "./lessons/w3/shopping";
import { exercises as w3Directions } from "./lessons/w3/directions";
import { exercises as w3Time } from "./lessons/w3/time";
import { exercises as w3Food } from "./lessons/w3/food";
import { exercises as w4American } from "./lessons/w4/american";
import { exercises as w4Going } from "./lessons/w4/going";
import { exercises as w4Better } from "./lessons/w4/better";
import { exercises as w4Money } from "./lessons/w4/money";
import { exercises as w4Phrasal } from "./lessons/w4/phrasal";
import { exercises as w4If } from "./lessons/w4/if";
import { exercises as w4Slang } from "./lessons/w4/slang";
import { exercises as w5Explain } from "./lessons/w5/explain";
import { exercises as w5Can } from "./lessons/w5/can";
import { exercises as w5Toobig } from "./lessons/w5/toobig";
import { exercises as w5Food } from "./lessons/w5/food";
import { exercises as w5Must } from "./lessons/w5/must";
import { exercises as w5Tried } from "./lessons/w5/tried";

function lesson(id: string, title: string, exercises: readonly Exercise[]): Level {
  return { id, title, kind: "lesson", exercises };
}

function talk(id: string, title: string, topicId: string): Level {
  return { id, title, kind: "talk", exercises: [], topicId };
}

function boss(id: string, title: string, topicId: string): Level {
  return { id, title, kind: "boss", exercises: [], topicId };
}

/** The six worlds in map order; a world's display number is its position plus one. */
export const WORLDS: readonly World[] = [
  {
    id: "w0",
    title: "Neverland",
    levels: [
      lesson("w0-hello", "Hello!", w0Hello),
      talkLevel("treehouse", "Treehouse"),
      lesson("w0-numbers", "Numbers", w0Numbers),
      lesson("w0-be", "I am, you are", w0Be),
      talkLevel("ship", "Pirate ship"),
      lesson("w0-family", "My family", w0Family),
      lesson("w0-things", "This and that", w0Things),
      talkLevel("toyshop", "Toy shop"),
      lesson("w0-there", "There is", w0There),
      talkLevel("mushroom", "Mushroom house"),
      lesson("w0-living", "Living room", w0Living),
      lesson("w0-kitchen", "Kitchen", w0Kitchen),
      lesson("w0-bathroom", "Bathroom", w0Bathroom),
      lesson("w0-bedroom", "Bedroom", w0Bedroom),
      talkLevel("home", "Cozy house"),
      lesson("w0-routine", "Every day", w0Routine),
      lesson("w0-questions", "Do you…?", w0Questions),
      talkLevel("bakery", "Bakery"),
      lesson("w0-food", "Food and drink", w0Food),
      lesson("w0-can", "I can!", w0Can),
      lesson("w0-play", "Let us play!", w0Play),
      talkLevel("playground", "Playground"),
      talkLevel("circus", "Circus"),
      lesson("w0-now", "Right now", w0Now),
      lesson("w0-music", "Music", w0Music),
      talkLevel("musichouse", "Music house"),
      lesson("w0-time", "Time and dates", w0Time),
      talkLevel("clock", "Clock shop"),
      lesson("w0-past-be", "Was and were", w0PastBe),
      lesson("w0-past", "Yesterday", w0Past),
      talkLevel("wizard", "Wizard tower"),
      lesson("w0-irregular", "Went, saw, had", w0Irregular),
      lesson("w0-future", "Plans", w0Future),
      talkLevel("balloon", "Balloon station"),
      lesson("w0-compare", "Bigger and best", w0Compare),
      lesson("w0-much", "How much, how many", w0Much),
      talkLevel("market", "Magic market"),
      lesson("w0-should", "You should", w0Should),
      talkLevel("healer", "Dragon doctor"),
      lesson("w0-ever", "Have you ever", w0Ever),
      lesson("w0-places", "Around town", w0Places),
      talkLevel("inn", "Sleepy Dragon inn"),
      lesson("w0-feelings", "People and feelings", w0Feelings),
      lesson("w0-if", "If it rains", w0If),
      talkLevel("lighthouse", "Lighthouse"),
      boss("w0-boss", "Bridge gate", "never-gate"),
    ],
  },
  {
    id: "w1",
    title: "Farm Island",
    levels: [
      lesson("w1-to", "To", w1To),
      lesson("w1-of", "Of", w1Of),
      talk("w1-market", "Market", "market"),
      lesson("w1-for", "For", w1For),
      talk("w1-cafe", "Café", "cafe"),
      lesson("w1-inon", "In / on", w1Inon),
      lesson("w1-at", "At", w1At),
      talk("w1-hotel", "Hotel", "hotel"),
      lesson("w1-animals", "Animals", w1Animals),
      talk("w1-farm", "Farm", "farm-visit"),
      lesson("w1-clothes", "Clothes", w1Clothes),
      talk("w1-tailor", "Clothes shop", "clothes-shop"),
      lesson("w1-jobs", "Jobs", w1Jobs),
      talk("w1-townhall", "Town hall", "town-hall"),
      boss("w1-boss", "Standup fortress", "standup"),
    ],
  },
  {
    id: "w2",
    title: "Harbor Town",
    levels: [
      talk("w2-customs", "Passport control", "customs"),
      talk("w2-station", "Train station", "station"),
      lesson("w2-past", "Past simple", w2Past),
      lesson("w2-questions", "Questions", w2Questions),
      talk("w2-restaurant", "Restaurant", "restaurant"),
      lesson("w2-articles", "A / an / the", w2Articles),
      lesson("w2-much", "Much / many", w2Much),
      talk("w2-pharmacy", "Pharmacy", "pharmacy"),
      boss("w2-boss", "Lighthouse", "trip-story"),
    ],
  },
  {
    id: "w3",
    title: "London",
    levels: [
      talk("w3-border", "UK border", "uk-border"),
      lesson("w3-smalltalk", "Small talk", w3Smalltalk),
      lesson("w3-polite", "Could / would", w3Polite),
      talk("w3-tube", "Underground", "tube"),
      lesson("w3-british", "British words", w3British),
      talk("w3-market", "Street market", "london-market"),
      talk("w3-tea", "Tea room", "tea"),
      lesson("w3-transport", "Getting around", w3Transport),
      talk("w3-station", "Train station", "london-station"),
      lesson("w3-perfect", "Have you ever", w3Perfect),
      talk("w3-pub", "Pub", "pub"),
      talk("w3-shop", "Corner shop", "corner-shop"),
      lesson("w3-shopping", "Money and shops", w3Shopping),
      talk("w3-theatre", "Theatre", "theatre"),
      lesson("w3-directions", "Directions", w3Directions),
      talk("w3-museum", "Museum", "museum"),
      talk("w3-bnb", "Bed and breakfast", "bnb"),
      lesson("w3-time", "Time and dates", w3Time),
      talk("w3-chemist", "Chemist", "chemist"),
      lesson("w3-food", "Food and drink", w3Food),
      talk("w3-chippy", "Fish and chips", "chippy"),
      boss("w3-boss", "Palace", "garden-party"),
    ],
  },
  {
    id: "w4",
    title: "United States",
    levels: [
      talk("w4-taxi", "Yellow taxi", "us-taxi"),
      lesson("w4-american", "American words", w4American),
      talk("w4-pizza", "Pizza place", "pizza"),
      talk("w4-subway", "Subway", "subway"),
      lesson("w4-going", "Going to / will", w4Going),
      talk("w4-broadway", "Theater", "broadway"),
      talk("w4-hotdog", "Hot dog cart", "hotdog"),
      lesson("w4-better", "Bigger / the best", w4Better),
      talk("w4-interview", "Downtown tower", "us-interview"),
      talk("w4-rental", "Car rental", "car-rental"),
      talk("w4-arena", "Basketball arena", "arena"),
      talk("w4-diner", "Diner", "diner"),
      talk("w4-stadium", "Football stadium", "stadium"),
      lesson("w4-money", "Dollars and cents", w4Money),
      talk("w4-gas", "Gas station", "gas-station"),
      talk("w4-motel", "Motel", "motel"),
      lesson("w4-phrasal", "Phrasal verbs", w4Phrasal),
      talk("w4-park", "Theme park", "theme-park"),
      talk("w4-beach", "Miami beach", "miami-beach"),
      talk("w4-ranger", "Park ranger", "ranger"),
      lesson("w4-if", "If", w4If),
      talk("w4-studio", "Movie studio", "studio-tour"),
      talk("w4-cinema", "Movie theater", "movie-theater"),
      lesson("w4-slang", "Slang", w4Slang),
      talk("w4-surf", "Surf shop", "surf-shop"),
      boss("w4-boss", "The audition", "audition"),
    ],
  },
  {
    id: "w5",
    title: "South Korea",
    levels: [
      talk("w5-metro", "Seoul metro", "seoul-metro"),
      lesson("w5-explain", "Say it simply", w5Explain),
      talk("w5-hanbok", "Royal palace", "hanbok"),
      lesson("w5-can", "Can I...?", w5Can),
      talk("w5-tower", "Seoul tower", "seoul-tower"),
      talk("w5-hanok", "Hanok village", "hanok-stay"),
      talk("w5-streetfood", "Street food", "street-food"),
      lesson("w5-toobig", "Too / enough", w5Toobig),
      talk("w5-kpop", "K-pop studio", "kpop"),
      talk("w5-karaoke", "Karaoke", "karaoke"),
      talk("w5-bbq", "Korean barbecue", "korean-bbq"),
      lesson("w5-food", "Taste words", w5Food),
      talk("w5-train", "Fast train", "ktx"),
      talk("w5-temple", "Temple", "temple"),
      talk("w5-fish", "Fish market", "fish-market"),
      lesson("w5-must", "Have to / should", w5Must),
      talk("w5-spa", "Korean spa", "korean-spa"),
      talk("w5-village", "Colour village", "colour-village"),
      talk("w5-jeju", "Volcano trail", "jeju-hike"),
      lesson("w5-tried", "Have you tried", w5Tried),
      boss("w5-boss", "Family dinner", "family-dinner"),
    ],
  },
];

/** A level together with the world that holds it. */
export interface LevelInWorld {
  readonly level: Level;
  readonly world: World;
}

const LEVELS_BY_ID: ReadonlyMap<string, LevelInWorld> = new Map(
  WORLDS.flatMap((world) => world.levels.map((level) => [level.id, { level, world }] as const)),
);

/** The world with this id; Neverland for an id that names no world, or for no id. */
export function findWorld(id?: string | null): World {
  const first = WORLDS[0];
  if (first === undefined) throw new Error("course: the world list is empty");
  return WORLDS.find((world) => world.id === id) ?? first;
}

/** The level with this id and its world; undefined for an id that names no level. */
export function findLevel(id: string | null | undefined): LevelInWorld | undefined {
  return id == null ? undefined : LEVELS_BY_ID.get(id);
}

/** Lessons drawn on the map as a chest; every other lesson is drawn as a board. */
export const CHEST_LESSONS: ReadonlySet<string> = new Set([
  "w0-hello",
  "w0-numbers",
  "w0-family",
  "w0-living",
  "w0-kitchen",
  "w0-bathroom",
  "w0-bedroom",
  "w0-food",
  "w0-play",
  "w0-music",
  "w0-time",
  "w0-places",
  "w0-feelings",
  "w1-animals",
  "w1-clothes",
  "w1-jobs",
  "w3-british",
  "w3-transport",
  "w3-shopping",
  "w3-directions",
  "w3-time",
  "w3-food",
  "w4-american",
  "w4-money",
  "w4-phrasal",
  "w4-slang",
  "w5-food",
]);

/** Worlds whose lessons show the meaning without asking and turn the typing hints on. */
export const HINT_WORLDS: ReadonlySet<string> = new Set(["w0", "w1", "w2"]);
