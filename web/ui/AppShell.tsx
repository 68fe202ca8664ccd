import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { SignInState, SignInStatus } from "../account";
import { findLevel, todaysLevel } from "../course";
import { useAppStore } from "./appStore";
import { nativeShell } from "../shell";
import { Curtain } from "./Curtain";
import { DragBar } from "./DragBar";
import { LoadingCard } from "./LoadingCard";
import { createNavigator, pageReducedMotion, type Timers } from "./navigator";
import {
  courseLevelTitle,
  routeForLevel,
  routeForNavigate,
  type CurtainScene,
  type LevelTitleLookup,
  type Route,
} from "./route";
import { setCurrentWorld } from "./profileWrites";
import { useWorldProgress } from "./progress";
import { ProgressHud } from "./ProgressHud";
import type { LessonResult } from "../course";
import { placeAtLevel, type Voyage } from "./map";
import { LessonScreen } from "./screens/LessonScreen";
import { MapScreen } from "./screens/map/MapScreen";
import { House } from "./screens/House";
import { MapSheets } from "./screens/MapSheets";
import { ResultScreen } from "./screens/ResultScreen";
import { Review } from "./screens/Review";
import { TalkScreen } from "./screens/TalkScreen";
import { SignInScreen } from "./screens/SignInScreen";
import { OFF_STATE, useSignInControl } from "./signIn";
import { firstSync } from "./syncSchedule";

/** The sign-in statuses, for the modules that follow them (sync). */
export type { SignInStatus } from "../account";

export interface AppShellProps {
  /** The page's sign-in state ("off" by default); the screens follow its status. */
  signIn?: SignInState;
  /** Id of today's level, for a "lesson" request from the native side; derived from progress by default. */
  todaysLevelId?: () => string;
  levelTitle?: LevelTitleLookup;
  timers?: Timers;
  random?: () => number;
  prefersReducedMotion?: () => boolean;
  /** Told of every committed route change, before it shows (the "doing" record). */
  onCommit?: (current: Route, next: Route) => void;
}

const browserTimers: Timers = {
  setTimeout: (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout: (handle) => window.clearTimeout(handle as number),
};

interface Current {
  route: Route;
  /** Grows by one on every route change; screens played afresh are keyed by it. */
  generation: number;
}

/** Until first sync and the saved map state exist, a usable shell is ready at once. */
/** What comes before the screens: with an account, the first sync (waited for 1.5 s at most). */
function prepareForUse(status: SignInStatus): Promise<void> {
  return status === "signedIn" ? firstSync() : Promise.resolve();
}

/** The main window's shell: route, curtain, readiness and the choice of screen. */
export function AppShell({
  signIn = OFF_STATE,
  todaysLevelId,
  levelTitle = courseLevelTitle,
  timers = browserTimers,
  random = Math.random,
  prefersReducedMotion = pageReducedMotion,
  onCommit,
}: AppShellProps) {
  const store = useAppStore();
  const { loaded, profile, clear } = useWorldProgress();
  const progressNow = useRef({ world: profile.world, clear });
  progressNow.current = { world: profile.world, clear };
  const [current, setCurrent] = useState<Current>({ route: { name: "map" }, generation: 0 });
  const [scene, setScene] = useState<CurtainScene | null>(null);
  const [ready, setReady] = useState(false);
  const routeRef = useRef<Route>(current.route);

  const usable = signIn.status === "off" || signIn.status === "signedIn";
  useEffect(() => {
    if (!usable) {
      setReady(false);
      return;
    }
    let wanted = true;
    void prepareForUse(signIn.status).then(() => {
      if (wanted) setReady(true);
    });
    return () => {
      wanted = false;
    };
    // The status is read only when the screens become usable, not on each change within them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [usable]);

  const onCommitRef = useRef(onCommit);
  useEffect(() => {
    onCommitRef.current = onCommit;
  });
  const commitRoute = useCallback((route: Route) => {
    onCommitRef.current?.(routeRef.current, route);
    routeRef.current = route;
    setCurrent((c) => ({ route, generation: c.generation + 1 }));
  }, []);

  // The latest dependencies, so the one navigator lives as long as the shell.
  const deps = useRef({ timers, random, prefersReducedMotion, levelTitle, todaysLevelId });
  useEffect(() => {
    deps.current = { timers, random, prefersReducedMotion, levelTitle, todaysLevelId };
  });
  const navigator = useMemo(
    () =>
      createNavigator({
        currentRoute: () => routeRef.current,
        commit: commitRoute,
        showCurtain: setScene,
        prefersReducedMotion: () => deps.current.prefersReducedMotion(),
        random: () => deps.current.random(),
        timers: {
          setTimeout: (fn, ms) => deps.current.timers.setTimeout(fn, ms),
          clearTimeout: (h) => deps.current.timers.clearTimeout(h),
        },
        levelTitle: (id) => deps.current.levelTitle(id),
      }),
    [commitRoute],
  );
  useEffect(() => () => navigator.dispose(), [navigator]);
  // Entering a level makes its world the current one (not awaited; a failed write keeps the old world).
  const goTo = useCallback(
    (route: Route) => {
      const entered =
        route.name === "lesson" || route.name === "talk" ? findLevel(route.levelId) : undefined;
      if (store && entered && entered.world.id !== progressNow.current.world) {
        setCurrentWorld(store, entered.world.id).catch((err: unknown) =>
          console.error("progress: the current world was not stored", err),
        );
      }
      // The map shows the learner standing at the level when they come back.
      const levelId = route.name === "lesson" || route.name === "talk" ? route.levelId : undefined;
      if (levelId !== undefined && !(route.name === "lesson" && route.only !== undefined))
        placeAtLevel(levelId);
      navigator.goTo(route);
    },
    [navigator, store],
  );

  // A "lesson" request needs the stored progress to find today's level: one that comes before it
  // has loaded waits for it (a later request takes its place).
  const progressLoaded = loaded || !store;
  const loadedNow = useRef(progressLoaded);
  loadedNow.current = progressLoaded;
  const lessonWaiting = useRef(false);
  const followNavigate = useCallback(
    (payload: unknown) => {
      const route = routeForNavigate(
        payload,
        () =>
          deps.current.todaysLevelId?.() ??
          todaysLevel(progressNow.current.world, progressNow.current.clear).id,
      );
      if (route) goTo(route);
    },
    [goTo],
  );
  useEffect(() => {
    const shell = nativeShell();
    if (!shell) return;
    return shell.listen("navigate", (payload) => {
      lessonWaiting.current =
        payload === "lesson" && !deps.current.todaysLevelId && !loadedNow.current;
      if (!lessonWaiting.current) followNavigate(payload);
    });
  }, [followNavigate]);
  useEffect(() => {
    if (!progressLoaded || !lessonWaiting.current) return;
    lessonWaiting.current = false;
    followNavigate("lesson");
  }, [progressLoaded, followNavigate]);

  return (
    <>
      <ShellScreen signIn={signIn} ready={ready} current={current} goTo={goTo} />
      {scene && <Curtain scene={scene} />}
    </>
  );
}

interface ShellScreenProps {
  signIn: SignInState;
  ready: boolean;
  current: Current;
  goTo: (route: Route) => void;
}

function ShellScreen({ signIn, ready, current, goTo }: ShellScreenProps) {
  const { route, generation } = current;
  const control = useSignInControl();
  const status = signIn.status;
  // A ticket bought at a desk is sailed (or flown) on the map; its arrival sets the current world.
  const [voyage, setVoyage] = useState<Voyage | undefined>();
  const onTicket = (worldId: string) => {
    if (route.name === "talk" && route.travel) {
      const { kind, from } = route.travel;
      setVoyage({ kind: kind === "port" ? "boat" : "plane", from, to: worldId });
    }
    goTo({ name: "map" });
  };
  if (status === "loading" || ((status === "off" || status === "signedIn") && !ready)) {
    return (
      <>
        <DragBar />
        <LoadingCard label="Tovalune" />
      </>
    );
  }
  if (status === "signedOut" || status === "signingIn") {
    return (
      <>
        <DragBar />
        <SignInScreen state={signIn} actions={control} />
      </>
    );
  }
  if (route.name === "lesson") {
    return (
      <>
        <DragBar />
        <LessonScreen
          key={generation}
          levelId={route.levelId}
          only={route.only}
          onClose={() => goTo({ name: "map" })}
          onDone={(result) => goTo({ name: "result", result })}
        />
      </>
    );
  }
  if (route.name === "result") {
    const result = route.result as LessonResult;
    return (
      <>
        <DragBar />
        <ResultScreen
          key={generation}
          result={result}
          onMap={() => goTo({ name: "map" })}
          onPractice={(only) => goTo({ name: "lesson", levelId: result.levelId, only })}
          onNext={(levelId) => goTo(routeForLevel(levelId))}
        />
      </>
    );
  }
  return (
    <div className="frame">
      <ProgressHud onBack={route.name === "map" ? undefined : () => goTo({ name: "map" })} />
      <main className="frame__body">
        {route.name === "review" ? (
          <Review />
        ) : route.name === "map" ? (
          <MapScreen goTo={goTo} voyage={voyage} onArrive={() => setVoyage(undefined)} />
        ) : route.name === "talk" ? (
          <TalkScreen
            key={generation}
            topicId={route.topicId}
            levelId={route.levelId}
            travel={route.travel}
            onExit={() => goTo({ name: "map" })}
            onTicket={(worldId) => onTicket(worldId)}
          />
        ) : (
          <House />
        )}
        {route.name === "map" && <MapSheets goTo={goTo} showCrash={status === "off"} />}
      </main>
    </div>
  );
}
