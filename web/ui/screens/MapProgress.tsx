/** The map's progress panels: the next step in the current world and the "Worlds" list. */
import { useEffect } from "react";
import { deviceCountryFields, isWorldComplete, worldsList } from "../../course";
import { useAppStore } from "../appStore";
import { Button } from "../Button";
import { setCountry, setCurrentWorld } from "../profileWrites";
import { ProgressBar } from "../ProgressBar";
import { useProfile, useWorldProgress, type WorldProgress } from "../progress";
import { routeForLevel, type Route } from "../route";
import "./MapProgress.css";

/** Where to go once a world is complete, by world id. */
const COMPLETE_WAY: Readonly<Record<string, string>> = {
  w0: "Walk over the great bridge.",
  w1: "Go to the port.",
};

/** The next-step card's texts for the current world. */
export function nextStep(
  progress: WorldProgress,
):
  | { complete: true; heading: string; way: string }
  | { complete: false; heading: string; counts: string; value: number } {
  const { world, clear, stage, todaysLevel } = progress;
  if (isWorldComplete(world, clear)) {
    return {
      complete: true,
      heading: `${world.title} is complete`,
      way: COMPLETE_WAY[world.id] ?? "Go to the airport.",
    };
  }
  // Quoted, so a title such as "To" reads as a name: Next: “To”.
  const heading = `Next: “${todaysLevel.title}”`;
  if (stage !== undefined) {
    return {
      complete: false,
      heading,
      counts: `${stage.stage.title}: ${stage.clear} of ${stage.total}`,
      value: stage.clear / stage.total,
    };
  }
  const cleared = world.levels.filter((l) => clear.has(l.id)).length;
  return {
    complete: false,
    heading,
    counts: `${cleared} of ${world.levels.length} places clear`,
    value: cleared / world.levels.length,
  };
}

export function MapProgress({ goTo }: { goTo: (route: Route) => void }) {
  const store = useAppStore();
  const progress = useWorldProgress();
  useDeviceCountry();
  if (!progress.loaded) return null;
  const step = nextStep(progress);
  const rows = worldsList(progress.world.id, progress.profile.visited, progress.clear);
  const travel = (worldId: string) => {
    if (!store) return;
    setCurrentWorld(store, worldId).catch((err: unknown) =>
      console.error("progress: the current world was not stored", err),
    );
  };
  return (
    <div className="map-progress">
      <div className="map-progress__step" data-panel="next-step">
        <p className="map-progress__heading">{step.heading}</p>
        {step.complete ? (
          <p className="map-progress__note">{step.way}</p>
        ) : (
          <>
            <p className="map-progress__note">{step.counts}</p>
            <ProgressBar value={step.value} />
            <Button tone="green" onClick={() => goTo(routeForLevel(progress.todaysLevel.id))}>
              Go
            </Button>
          </>
        )}
      </div>
      <div className="map-progress__worlds" data-panel="worlds">
        <h2 className="map-progress__heading">Worlds</h2>
        <ul className="map-progress__list">
          {rows.map((row) => (
            <li key={row.id} className="map-progress__world" data-world={row.id}>
              <span className="map-progress__world-name">{row.heading}</span>
              <span className="map-progress__note">{row.counts}</span>
              {row.status === "here" && <span className="map-progress__here">You are here</span>}
              {row.status === "go" && (
                <Button tone="violet" onClick={() => travel(row.id)}>
                  Go
                </Button>
              )}
              {row.status === "closed" && (
                <span className="map-progress__closed">
                  Closed
                  {row.hint && <span className="map-progress__hint">{row.hint}</span>}
                </span>
              )}
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}

/** Keeps the device's country guess in the profile while the learner has not picked a country. */
export function useDeviceCountry(): void {
  const store = useAppStore();
  const { loaded, doc, guess } = useProfile();
  const fields = loaded ? deviceCountryFields(doc ?? undefined, guess) : undefined;
  const wanted = fields === undefined ? "" : fields.country;
  useEffect(() => {
    if (!store || wanted === "") return;
    setCountry(store, wanted, "device").catch((err: unknown) =>
      console.error("profile: the device's country was not stored", err),
    );
  }, [store, wanted]);
}
