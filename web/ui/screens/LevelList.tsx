/** Until the map is drawn: the levels of the current world as buttons that open them. */
import type { Level, LevelState } from "../../course";
import { Button } from "../Button";
import { useWorldProgress } from "../progress";
import { routeForLevel, type Route } from "../route";
import "./lesson.css";

/** What a level button says after its title: its stars once played, else where it stands. */
export function levelStateText(level: Level, state: LevelState | undefined, stars: number): string {
  if (stars > 0) return `${stars} of 3 stars`;
  if (state === "current") return "Today";
  return level.kind === "lesson" ? "Not played" : "Talk";
}

export function LevelList({ goTo }: { goTo: (route: Route) => void }) {
  const progress = useWorldProgress();
  if (!progress.loaded) return null;
  const { world, states, stars } = progress;
  return (
    <nav className="level-list" aria-label={`Levels of ${world.title}`}>
      {world.levels.map((level) => {
        const state = states[level.id];
        const starCount = stars.get(level.id) ?? 0;
        return (
          <Button
            key={level.id}
            tone={state === "current" ? "green" : level.kind === "lesson" ? "amber" : "violet"}
            className="level-list__level"
            data-level={level.id}
            data-state={state}
            aria-current={state === "current" ? "step" : undefined}
            onClick={() => goTo(routeForLevel(level.id))}
          >
            <span className="level-list__title">{level.title}</span>
            <span className="level-list__state">
              {starCount > 0 && (
                <span className="level-list__stars" aria-hidden="true">
                  {"★".repeat(starCount) + "☆".repeat(3 - starCount)}
                </span>
              )}
              <span className={starCount > 0 ? "visually-hidden" : undefined}>
                {levelStateText(level, state, starCount)}
              </span>
            </span>
          </Button>
        );
      })}
    </nav>
  );
}
