import {
  ALWAYS_CLEAR_PLACES,
  CHARACTERS,
  findTopic,
  CHEST_LESSONS,
  TRAVEL_ROUTES,
  findLevel,
  reachableWorlds,
  travelPlaceState,
  WORLDS,
} from "../../../course";
import type { LevelState, Profile } from "../../../course";
import type { PlaceInfo, Point } from "../../map";

/** A character's name from the talk data; its id's own word for one it does not know. */
export function characterName(id: string): string {
  const known = CHARACTERS.find((c) => c.id === id)?.name;
  if (known !== undefined) return known;
  const bare = id.replace(/^npc-/, "");
  return bare.charAt(0).toUpperCase() + bare.slice(1);
}

/**
 * The talk level of a world that this character hosts and that is still to play (not clear and
 * not locked): entering the character plays it; otherwise the character's own free talk.
 */
export function hostedLevel(
  characterId: string,
  worldId: string,
  states: Readonly<Record<string, LevelState>>,
): { id: string; title: string } | undefined {
  const world = WORLDS.find((w) => w.id === worldId);
  const level = world?.levels.find(
    (l) =>
      l.kind !== "lesson" &&
      findTopic(l.topicId)?.host === characterId &&
      states[l.id] !== "clear" &&
      (states[l.id] as string | undefined) !== "locked",
  );
  return level && { id: level.id, title: level.title };
}

/** A talk's stars after its title: filled for the stars, empty for the rest of three. */
export function starText(stars: number): string {
  if (stars <= 0) return "";
  return ` ${"★".repeat(stars)}${"☆".repeat(Math.max(0, 3 - stars))}`;
}

export interface PlaceInputs {
  readonly profile: Profile;
  readonly clear: ReadonlySet<string>;
  readonly states: Readonly<Record<string, LevelState>>;
  readonly stars: ReadonlyMap<string, number>;
  readonly npcIds: readonly string[];
}

/** What the map shows for every place, world and character: state, label, mark and stars. */
export function placeInfos(input: PlaceInputs): Map<string, PlaceInfo> {
  const { profile, clear, states, stars } = input;
  const out = new Map<string, PlaceInfo>();
  for (const world of WORLDS) {
    out.set(world.id, { state: "open", label: world.title, stars: 0 });
    for (const level of world.levels) {
      const n = stars.get(level.id) ?? 0;
      const state = (states[level.id] ?? "open") as PlaceInfo["state"];
      const label = level.kind === "lesson" ? level.title : `${level.title}${starText(n)}`;
      out.set(level.id, {
        state,
        label,
        stars: n,
        ...(level.kind === "lesson"
          ? { mark: CHEST_LESSONS.has(level.id) ? "chest" : "board" }
          : {}),
      });
    }
  }
  for (const id of ALWAYS_CLEAR_PLACES) {
    out.set(id, { state: "clear", label: SPECIAL_TITLES[id] ?? id, stars: 0 });
  }
  for (const kind of ["port", "airport"] as const) {
    const state = travelPlaceState(kind, profile.world, profile.visited, clear);
    out.set(kind, { state, label: kind === "port" ? "Port" : "Airport", stars: 0 });
  }
  for (const id of input.npcIds) out.set(id, { state: "open", label: characterName(id), stars: 0 });
  return out;
}

export const SPECIAL_TITLES: Readonly<Record<string, string>> = {
  school: "School",
  library: "Library",
  settings: "My house",
};

/** The card texts of a level. */
export function levelCard(id: string):
  | {
      kind: string;
      title: string;
      about: string;
      count?: string;
      button: string;
      /** The name of the talk's host, for its portrait. */
      host?: string;
    }
  | undefined {
  const found = findLevel(id);
  if (found === undefined) return undefined;
  const { level } = found;
  const hostId = level.kind === "lesson" ? undefined : findTopic(level.topicId)?.host;
  const host = hostId === undefined ? {} : { host: characterName(hostId) };
  if (level.kind === "lesson") {
    return {
      kind: "Lesson",
      title: level.title,
      about: "A short lesson: choose, listen and speak.",
      count: `${level.exercises.length} exercises`,
      button: "Start the lesson",
    };
  }
  if (level.kind === "boss") {
    return {
      kind: "Last test",
      title: level.title,
      about: "The last test of this world: a voice talk with your team lead.",
      button: "Enter the fortress",
      ...host,
    };
  }
  return {
    kind: "Talk",
    title: level.title,
    about: "A voice talk in a real situation. Tovalune helps you when you do not know what to say.",
    button: "Start the talk",
    ...host,
  };
}

export const SPECIAL_CARDS: Readonly<
  Record<string, { title: string; about: string; button: string }>
> = {
  school: {
    title: "School",
    about: "A classroom with your tutor. Pick any topic and talk: work, travel, daily life.",
    button: "Go to class",
  },
  library: {
    title: "Library",
    about: "Your review cards are here: the errors from your lessons and talks.",
    button: "Review my cards",
  },
  settings: {
    title: "My house",
    about: "Your settings are here: the keys for the voice of the app.",
    button: "Go in",
  },
};

const DESKS = {
  port: { vehicle: "boat", desk: "ticket office" },
  airport: { vehicle: "plane", desk: "check-in desk" },
} as const;

/** The port or airport card: where it goes, whether it is open, and its button. */
export function deskCard(
  kind: "port" | "airport",
  profile: Profile,
  clear: ReadonlySet<string>,
  voice: boolean,
): { title: string; text: string; button?: string; destinations: string[] } {
  const { vehicle, desk } = DESKS[kind];
  const all = (kindRoutes(kind, profile.world) ?? []).map(
    (id) => WORLDS.find((w) => w.id === id)?.title ?? id,
  );
  const open = reachableWorlds(kind, profile.world, profile.visited, clear);
  const world = WORLDS.find((w) => w.id === profile.world)?.title ?? profile.world;
  const names = all.join(" or ");
  if (open.length === 0) {
    return {
      title: kind === "port" ? "Port" : "Airport",
      text: `The ${vehicle} goes to ${names}. Clear all the places of ${world} first.`,
      destinations: [],
    };
  }
  return {
    title: kind === "port" ? "Port" : "Airport",
    text: `The ${vehicle} goes to ${names}. Get your ticket at the ${desk}: you must ask for it in English.`,
    button: voice ? `Go to the ${desk}` : `Take the ${vehicle}`,
    destinations: open,
  };
}

function kindRoutes(kind: "port" | "airport", world: string): readonly string[] | undefined {
  return TRAVEL_ROUTES[kind][world];
}

const COMPASS = [
  "east",
  "south-east",
  "south",
  "south-west",
  "west",
  "north-west",
  "north",
  "north-east",
] as const;

/** Where a place lies seen from a point (map or tile units alike, y down): "east", "north-west"… */
export function compassWay(from: Point, to: Point): (typeof COMPASS)[number] | undefined {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  if (dx === 0 && dy === 0) return undefined;
  const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4));
  return COMPASS[(sector + 8) % 8];
}
