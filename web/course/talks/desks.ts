/** The travel desks: a port's ticket office and an airport's check-in desk, built when opened. */
import { TRAVEL_ROUTES, type TravelKind } from "../routes";
import { WORLDS } from "../worlds";
import type { TalkTopic } from "./types";

const DESK_ACCENTS: Readonly<Record<string, "british" | "korean">> = {
  w3: "british",
  w5: "korean",
};

function worldTitle(id: string): string | undefined {
  return WORLDS.find((w) => w.id === id)?.title;
}

/**
 * The desk's topic for `from` offering `options` (world ids). Only destinations the route table
 * gives for this desk are kept, in the route's order; null when none is left or `from` is unknown.
 */
export function deskTopic(
  kind: TravelKind,
  from: string,
  options: readonly string[],
): TalkTopic | null {
  const here = worldTitle(from);
  const routes = TRAVEL_ROUTES[kind]?.[from];
  if (here === undefined || routes === undefined) return null;
  const tickets = routes
    .filter((id) => options.includes(id))
    .map((id) => ({ id, name: worldTitle(id) ?? id }));
  if (tickets.length === 0) return null;
  const to = tickets.map((t) => t.name).join(" or ");
  const accent = DESK_ACCENTS[from];
  const shared = {
    group: "Travel",
    tickets,
    desk: { kind, from },
    ...(accent ? { accent } : {}),
  };
  if (kind === "port") {
    return {
      id: "travel-port",
      title: "The ticket office of the port",
      brief: `You are at the ticket office of the port of ${here}. The boat goes to ${to}.`,
      opening: "Ahoy there! The boat leaves soon. Where would you like to go today?",
      goal: `Buy a boat ticket to ${to}: say where you want to go, ask the price, and pay.`,
      minutes: 2,
      voice: "ash",
      character:
        "Old Tom, the ticket seller of the port. He is cheerful, talks about the sea and the weather, and is in no hurry.",
      ...shared,
    };
  }
  return {
    id: "travel-airport",
    title: "The check-in desk of the airport",
    brief: `You are at the check-in desk of the airport of ${here}. There are flights to ${to}.`,
    opening: "Good morning, welcome! May I see your passport? Where are you flying to today?",
    goal: `Check in for a flight to ${to}: say where you fly to, answer the questions about your bags, and choose a seat.`,
    minutes: 3,
    voice: "nova",
    character:
      "Dana, a check-in agent of the airline. She is polite and quick, asks if you have bags to check and if you want a window or an aisle seat, and tells you the gate.",
    ...shared,
  };
}
