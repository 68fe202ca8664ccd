/** Until the map is drawn: the talks of the current world, its characters and its travel desks. */
import { TRAVEL_ROUTES, charactersOf, reachableWorlds, type TravelKind } from "../../course";
import { Button } from "../Button";
import { useWorldProgress } from "../progress";
import { routeForLevel, type Route } from "../route";

const DESKS: readonly TravelKind[] = ["port", "airport"];

export function TalkList({ goTo }: { goTo: (route: Route) => void }) {
  const progress = useWorldProgress();
  const { world } = progress;
  const talks = world.levels.filter((l) => l.kind !== "lesson");
  const people = charactersOf(world.id);
  const desks = DESKS.filter((kind) => TRAVEL_ROUTES[kind][world.id] !== undefined);
  return (
    <nav className="talk-list" aria-label={`Talks of ${world.title}`}>
      <h2>{`Talks of ${world.title}`}</h2>
      {talks.map((level) => (
        <Button
          key={level.id}
          tone="violet"
          data-talk-level={level.id}
          onClick={() => goTo(routeForLevel(level.id))}
        >
          {level.title}
        </Button>
      ))}
      <h2>{`People of ${world.title}`}</h2>
      {people.map((c) => (
        <Button
          key={c.id}
          data-character={c.id}
          onClick={() => goTo({ name: "talk", topicId: c.id })}
        >
          {c.name}
        </Button>
      ))}
      {desks.map((kind) => {
        const options = reachableWorlds(kind, world.id, progress.profile.visited, progress.clear);
        return (
          <Button
            key={kind}
            tone="green"
            data-desk={kind}
            disabled={options.length === 0}
            onClick={() => goTo({ name: "talk", travel: { kind, from: world.id, options } })}
          >
            {kind === "port" ? "Port" : "Airport"}
          </Button>
        );
      })}
    </nav>
  );
}
