/** Until the map is drawn: the levels of the current world as buttons that open them. */
import { findWorld } from "../../course";
import { Button } from "../Button";
import { useWorldProgress } from "../progress";
import { routeForLevel, type Route } from "../route";
import "./lesson.css";

export function LevelList({ goTo }: { goTo: (route: Route) => void }) {
  const progress = useWorldProgress();
  const world = progress.loaded ? progress.world : findWorld();
  return (
    <nav className="level-list" aria-label={`Levels of ${world.title}`}>
      {world.levels.map((level) => (
        <Button
          key={level.id}
          tone={level.kind === "lesson" ? "amber" : "violet"}
          data-level={level.id}
          onClick={() => goTo(routeForLevel(level.id))}
        >
          {level.title}
        </Button>
      ))}
    </nav>
  );
}
