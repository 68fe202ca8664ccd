import { Button } from "../Button";
import type { Route, RouteName } from "../route";
import { LevelList } from "./LevelList";
import { MapProgress } from "./MapProgress";
import { TalkList } from "./TalkList";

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

/** Stands for a screen that is not built yet: its route's name and ways to the other routes. */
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
          {route.name === "map" ? (
            <>
              <Button tone="green" onClick={() => goTo({ name: "lesson", levelId: "w0-hello" })}>
                Play
              </Button>
              <Button tone="violet" onClick={() => goTo({ name: "review" })}>
                Review
              </Button>
              <Button onClick={() => goTo({ name: "talk" })}>Talk</Button>
              <Button onClick={() => goTo({ name: "settings" })}>My house</Button>
            </>
          ) : (
            <Button tone="green" onClick={() => goTo({ name: "map" })}>
              Map
            </Button>
          )}
        </div>
        {route.name === "map" && <MapProgress goTo={goTo} />}
        {route.name === "map" && <LevelList goTo={goTo} />}
        {route.name === "map" && <TalkList goTo={goTo} />}
      </div>
    </section>
  );
}
