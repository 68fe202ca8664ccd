import { Button } from "../Button";
import type { Route, RouteName } from "../route";

const TITLES: Record<RouteName, string> = {
  map: "World map",
  lesson: "Lesson",
  result: "Lesson result",
  review: "Review",
  talk: "Talk",
  settings: "My house",
};

export interface PlaceholderProps {
  route: Route;
  goTo: (route: Route) => void;
}

/** Stands for a screen that is not built yet: its route's name and the way back to the map. */
export function Placeholder({ route, goTo }: PlaceholderProps) {
  const detail = route.name === "lesson" || route.name === "talk" ? route.levelId : undefined;
  return (
    <section className="placeholder" data-screen={route.name}>
      <div className="placeholder__card">
        <h1 className="placeholder__title">{TITLES[route.name]}</h1>
        <p className="placeholder__note">
          {route.name}
          {detail ? ` · ${detail}` : ""}
        </p>
        <div className="placeholder__actions">
          <Button tone="green" onClick={() => goTo({ name: "map" })}>
            Map
          </Button>
        </div>
      </div>
    </section>
  );
}
