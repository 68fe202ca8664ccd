/** The home screen: the world map, with the cards that lead into the course. */
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  findLevel,
  PLACE_WORDS,
  placeSentence,
  stageCompletionCard,
  stageProgress,
} from "../../../course";
import { status as featureStatus } from "../../../speech";
import { useAppStore } from "../../appStore";
import { Button } from "../../Button";
import {
  browserSurface,
  forgetPlace,
  greatBridgeEnd,
  MapView,
  MAX_ZOOM,
  MIN_ZOOM,
  nightLevel,
  Pinch,
  placeAtLevel,
  playerLook,
  prepareLayers,
  regionById,
  seasonOf,
  sharedAtlas,
  TILE_PX,
  weatherLevel,
  zoomText,
} from "../../map";
import type { Ctx, PickedWord, RidesState, SpotState, Voyage } from "../../map";
import { acknowledgeStage, setCurrentWorld } from "../../profileWrites";
import { onPlaceTakenOver } from "../../syncSchedule";
import { useClearLevels, useWorldProgress } from "../../progress";
import { routeForLevel } from "../../route";
import type { Route } from "../../route";
import { ListenButton } from "../../voice";
import { ProgressBar } from "../../ProgressBar";
import { LevelList } from "../LevelList";
import { Portrait } from "../Portrait";
import { TalkList } from "../TalkList";
import { MapProgress, nextStep, useDeviceCountry } from "../MapProgress";
import { CHARACTERS } from "../../../course";
import {
  characterName,
  compassWay,
  deskCard,
  hostedLevel,
  levelCard,
  placeInfos,
  SPECIAL_CARDS,
} from "./places";
import { StageCard } from "./StageCard";
import { TouchControls } from "./TouchControls";
import "./map.css";

const SPOT_ID = "spot";
const RIDES_ID = "rides";

function inTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName);
}

/** A touch screen: the page's input flag, a coarse pointer or touch points. */
function touchScreen(): boolean {
  if (document.documentElement.dataset.input === "touch") return true;
  const coarse = typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches;
  return coarse || (navigator.maxTouchPoints ?? 0) > 0;
}

/** Whether the touch controls show; follows the page's input flag when it changes. */
function useTouchScreen(): boolean {
  const [touch, setTouch] = useState(touchScreen);
  useEffect(() => {
    if (typeof MutationObserver !== "function") return;
    const observer = new MutationObserver(() => setTouch(touchScreen()));
    observer.observe(document.documentElement, {
      attributes: true,
      attributeFilter: ["data-input"],
    });
    return () => observer.disconnect();
  }, []);
  return touch;
}

/** A gesture event of the platforms that send them (a pinch's scale). */
interface GestureLike extends Event {
  readonly scale: number;
  readonly clientX: number;
  readonly clientY: number;
}

/** A pointer's place on the canvas, in the canvas's own pixels. */
function pointOn(canvas: HTMLCanvasElement | null, e: { clientX: number; clientY: number }) {
  const rect = canvas?.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  return {
    x: (e.clientX - (rect?.left ?? 0)) * ratio,
    y: (e.clientY - (rect?.top ?? 0)) * ratio,
  };
}

function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export interface MapScreenProps {
  goTo: (route: Route) => void;
  /** A voyage bought at a desk, sailed when the map shows. */
  voyage?: Voyage;
  /** The voyage has ended (the current world is already set). */
  onArrive?: () => void;
}

export function MapScreen({ goTo, voyage: givenVoyage, onArrive }: MapScreenProps) {
  const store = useAppStore();
  const progress = useWorldProgress();
  const { stars } = useClearLevels();
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const viewRef = useRef<MapView | null>(null);
  const [near, setNear] = useState<string | undefined>();
  const [resting, setResting] = useState(false);
  const [picked, setPicked] = useState<{ id: string; word?: PickedWord } | undefined>();
  const [inspected, setInspected] = useState<PickedWord | undefined>();
  const [closed, setClosed] = useState<string | undefined>();
  const [zoom, setZoom] = useState(1);
  const [voice, setVoice] = useState(false);
  const [voyage, setVoyage] = useState<Voyage | undefined>(givenVoyage);
  const voyageRef = useRef(voyage);
  voyageRef.current = voyage;
  const onArriveRef = useRef(onArrive);
  onArriveRef.current = onArrive;
  const [panel, setPanel] = useState<"worlds" | "controls" | undefined>();
  const touch = useTouchScreen();
  const [rideButton, setRideButton] = useState<"in" | "out" | undefined>();
  const pinch = useRef(new Pinch());
  /** Why the map could not be drawn, when it could not: the places stay reachable through the lists. */
  const [problem, setProblem] = useState<string | undefined>();
  useDeviceCountry();
  const { profile, clear, states, world } = progress;
  const atlas = sharedAtlas();

  // Closed here at once; the profile's list catches up when the write lands.
  const [closedStages, setClosedStages] = useState<readonly string[]>([]);
  const stageCard = useMemo(
    () =>
      progress.loaded
        ? stageCompletionCard(stageProgress(world.id, clear), [...profile.stages, ...closedStages])
        : undefined,
    [progress.loaded, world.id, clear, profile.stages, closedStages],
  );
  const closeStage = useCallback(() => {
    if (stageCard === undefined) return;
    const id = stageCard.stage.id;
    setClosedStages((ids) => [...ids, id]);
    if (store)
      acknowledgeStage(store, id).catch((e: unknown) => {
        console.error("progress: the closed stage card was not stored", e);
        setClosedStages((ids) => ids.filter((i) => i !== id));
      });
  }, [stageCard, store]);
  /** Said in the screen's live region: where the stage card's way leads. */
  const [notice, setNotice] = useState("");
  // The card's button (or Enter): after the last stage, the player sets off for the great bridge.
  const goOnFromStage = useCallback(() => {
    if (stageCard === undefined) return;
    closeStage();
    if (stageCard.button !== "To the great bridge") return;
    const view = viewRef.current;
    const end = greatBridgeEnd(atlas);
    if (view?.walkTo(end)) {
      setNotice("On the way to the great bridge.");
      return;
    }
    // Out of reach on foot (or no map drawn): the view shows the bridge; the words say where,
    // seen from the player (or, with no view, from the world's start), in tiles.
    const at = view?.playerPosition;
    const from = at
      ? { x: at.x / TILE_PX, y: at.y / TILE_PX }
      : (regionById(atlas, world.id)?.start ?? atlas.start);
    const way = compassWay(from, { x: end.x + 0.5, y: end.y + 0.5 });
    setNotice(
      way === undefined ? "The great bridge is here." : `The great bridge is to the ${way}.`,
    );
  }, [stageCard, closeStage, atlas, world.id]);
  const stageKeysRef = useRef<{ close: () => void; go: () => void } | undefined>(undefined);
  stageKeysRef.current =
    stageCard === undefined ? undefined : { close: closeStage, go: goOnFromStage };

  const infos = useMemo(
    () => placeInfos({ profile, clear, states, stars, npcIds: atlas.npcs.map((n) => n.id) }),
    [profile, clear, states, stars, atlas],
  );

  const enter = useCallback(
    (id: string) => {
      if (id === "settings") return goTo({ name: "settings" });
      if (id === "library") return goTo({ name: "review" });
      if (id === "school") return goTo({ name: "talk" });
      if (id === "port" || id === "airport") {
        const card = deskCard(id, profile, clear, voice);
        const first = card.destinations[0];
        if (first === undefined) return;
        if (voice) {
          goTo({
            name: "talk",
            travel: { kind: id, from: profile.world, options: card.destinations },
          });
        } else {
          setVoyage({ kind: id === "port" ? "boat" : "plane", from: profile.world, to: first });
        }
        return;
      }
      if (id.startsWith("npc-")) {
        const hosted = hostedLevel(id, profile.world, states);
        if (hosted) {
          placeAtLevel(hosted.id);
          goTo(routeForLevel(hosted.id));
        } else goTo({ name: "talk", topicId: id });
        return;
      }
      if (findLevel(id) !== undefined) {
        placeAtLevel(id);
        goTo(routeForLevel(id));
      }
    },
    [goTo, profile, clear, voice, states],
  );
  const enterRef = useRef(enter);
  enterRef.current = enter;

  // The view lives as long as the screen; what it needs from React comes through refs.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    let cancelled = false;
    let frame = 0;
    const saveState = (spot: SpotState, rides: RidesState) => {
      if (!store) return;
      const at = new Date().toISOString();
      store.state
        .upsert({ _id: SPOT_ID, ...spot, at })
        .catch((e: unknown) => console.warn("map: the spot was not saved", e));
      store.state
        .upsert({ _id: RIDES_ID, cars: rides.cars, driving: rides.driving, at })
        .catch((e: unknown) => console.warn("map: the rides were not saved", e));
    };
    const read = async () => {
      if (!store) return {};
      const [spot, rides] = await Promise.all([
        store.state.get(SPOT_ID).catch(() => null),
        store.state.get(RIDES_ID).catch(() => null),
      ]);
      return {
        ...(spot ? { spot: spot as unknown as SpotState } : {}),
        ...(rides ? { rides: rides as unknown as RidesState } : {}),
      };
    };
    const season = seasonOf(progress.profile.country, new Date());
    void Promise.all([
      read(),
      canvas.getContext("2d") ? prepareLayers(season, browserSurface) : undefined,
    ]).then(([saved]) => {
      if (cancelled) return;
      const ctx = canvas.getContext("2d") as Ctx | null;
      if (ctx === null) {
        setProblem("The map can not be drawn in this window. Your places are in the Worlds list.");
        setPanel("worlds");
        return;
      }
      const view = new MapView({
        world: progress.world.id,
        season,
        look: playerLook(progress.profile.gender, progress.profile.age),
        nightLevel: () => nightLevel(new Date(), progress.profile.night),
        reducedMotion: reducedMotion(),
        makeSurface: browserSurface,
        saved,
        save: saveState,
        callbacks: {
          near: setNear,
          rideButton: setRideButton,
          rest: (resting) => {
            setResting(resting);
            // Where the view stands, for tools that point at the map (automation, a helper overlay).
            const c = viewRef.current?.cameraView;
            if (resting && c)
              canvas.dataset.camera = `${c.x.toFixed(1)},${c.y.toFixed(1)},${c.zoom}`;
          },
          enter: (id) => enterRef.current(id),
          pick: (id, word) => {
            setPicked({ id, ...(word ? { word } : {}) });
            setInspected(undefined);
          },
          // None means the learner walked, drove or dragged the map: every open card closes.
          inspect: (word) => {
            setInspected(word !== undefined && PLACE_WORDS[word.kind] ? word : undefined);
            if (word === undefined) setPicked(undefined);
          },
          walk: (id) => {
            if (store)
              void setCurrentWorld(store, id).catch((e: unknown) =>
                console.error("progress: the current world was not stored", e),
              );
          },
          arrive: (id) => {
            setVoyage(undefined);
            onArriveRef.current?.();
            if (store)
              void setCurrentWorld(store, id).catch((e: unknown) =>
                console.error("progress: the current world was not stored", e),
              );
          },
        },
      });
      view.setWeather(weatherLevel);
      viewRef.current = view;
      view.setTouchScreen(touchRef.current);
      view.setVoyage(voyageRef.current);
      const size = () => {
        const ratio = window.devicePixelRatio || 1;
        const rect = canvas.getBoundingClientRect();
        canvas.width = Math.max(1, Math.round(rect.width * ratio));
        canvas.height = Math.max(1, Math.round(rect.height * ratio));
        view.resize(canvas.width, canvas.height);
      };
      size();
      const observer = typeof ResizeObserver === "function" ? new ResizeObserver(size) : undefined;
      observer?.observe(canvas);
      const tick = (now: number) => {
        if (cancelled) return;
        view.frame(now, ctx);
        frame = requestAnimationFrame(tick);
      };
      frame = requestAnimationFrame(tick);
      const cleanup = () => observer?.disconnect();
      canvas.addEventListener("tovalune-map-stop", cleanup, { once: true });
    });
    return () => {
      cancelled = true;
      cancelAnimationFrame(frame);
      viewRef.current?.save(false);
      canvas.dispatchEvent(new Event("tovalune-map-stop"));
      viewRef.current = null;
    };
    // The view is made once per showing; later changes reach it through the effects below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store]);

  // The place the learner moved to on another device; before the view exists, the store has it.
  useEffect(
    () =>
      onPlaceTakenOver((place) => {
        if (viewRef.current) viewRef.current.takeOver(place);
        else forgetPlace();
      }),
    [],
  );
  useEffect(() => viewRef.current?.setPlaces(infos), [infos, near]);
  useEffect(() => viewRef.current?.setWorld(world.id), [world.id]);
  useEffect(
    () => viewRef.current?.setLook(playerLook(profile.gender, profile.age)),
    [profile.gender, profile.age],
  );
  useEffect(() => viewRef.current?.setVoyage(voyage), [voyage]);
  const touchRef = useRef(touch);
  touchRef.current = touch;
  useEffect(() => viewRef.current?.setTouchScreen(touch), [touch]);
  const currentView = useCallback(() => viewRef.current, []);

  // Where the platform sends gesture events, their scale drives the pinch instead of the pointers.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    let startZoom = 1;
    const start = (e: Event) => {
      e.preventDefault();
      startZoom = viewRef.current?.shownZoom ?? 1;
    };
    const change = (e: Event) => {
      e.preventDefault();
      const g = e as GestureLike;
      const view = viewRef.current;
      if (!view || !(g.scale > 0)) return;
      view.pointerCancel();
      view.zoomTo(startZoom * g.scale, pointOn(canvas, g));
      setZoom(view.shownZoom);
    };
    canvas.addEventListener("gesturestart", start);
    canvas.addEventListener("gesturechange", change);
    return () => {
      canvas.removeEventListener("gesturestart", start);
      canvas.removeEventListener("gesturechange", change);
    };
  }, []);

  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (inTextField(e.target) || e.metaKey || e.ctrlKey || e.altKey) return;
      // A sheet over the map (the first run, consent) takes the keys; the map behind it is inert.
      if (canvasRef.current?.closest("[inert]")) return;
      // The stage card goes first: Enter presses its button, Escape closes it, and nothing else
      // happens.
      const stageKeys = stageKeysRef.current;
      if (stageKeys && (e.code === "Escape" || e.code === "Enter" || e.code === "NumpadEnter")) {
        if (e.target instanceof HTMLButtonElement && e.code !== "Escape") return;
        e.preventDefault();
        if (e.code === "Escape") stageKeys.close();
        else stageKeys.go();
        return;
      }
      if (e.code === "Escape") {
        setInspected(undefined);
        setPicked(undefined);
        setPanel(undefined);
        return;
      }
      const view = viewRef.current;
      if (!view) return;
      // Enter on a focused button presses that button, not the place within reach.
      if ((e.code === "Enter" || e.code === "Space") && e.target instanceof HTMLButtonElement)
        return;
      if (view.keyDown(e.code, e.shiftKey)) {
        e.preventDefault();
        setZoom(view.shownZoom);
      }
    };
    const up = (e: KeyboardEvent) => viewRef.current?.keyUp(e.code, e.shiftKey);
    const blur = () => viewRef.current?.releaseKeys();
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
      window.removeEventListener("blur", blur);
    };
  }, []);

  const point = (e: { clientX: number; clientY: number }) => pointOn(canvasRef.current, e);

  // The desks' cards show whenever a desk is within reach; other places' while resting there.
  const desk = near === "port" || near === "airport";
  const cardId = picked?.id ?? ((resting || desk) && near !== closed ? near : undefined);
  // Desks sell tickets by voice when the voice features answer; asked only when a desk is near.
  const atDesk = near === "port" || near === "airport" || cardId === "port" || cardId === "airport";
  useEffect(() => {
    if (!atDesk) return;
    let live = true;
    featureStatus()
      .then((s) => live && setVoice(Boolean(s.speaker && s.listener && s.coach)))
      .catch(() => live && setVoice(false));
    return () => {
      live = false;
    };
  }, [atDesk]);
  const closeCard = () => {
    setClosed(cardId);
    setPicked(undefined);
  };
  const step = progress.loaded ? nextStep(progress) : undefined;
  const button = (text: string) => (touch ? text : `${text} (Enter)`);

  return (
    <section className="map-screen" data-screen="map">
      <canvas
        ref={canvasRef}
        className="map-screen__canvas"
        role="img"
        aria-label={
          touch
            ? "The world map. Tap a place to walk there."
            : "The world map. Walk with the arrow keys."
        }
        data-near={near ?? ""}
        onPointerDown={(e) => {
          e.currentTarget.setPointerCapture?.(e.pointerId);
          const view = viewRef.current;
          if (!view) return;
          // A second finger turns the press into a pinch: it neither clicks nor drags.
          if (pinch.current.down(e.pointerId, point(e), view.shownZoom)) view.pointerCancel();
          else if (!pinch.current.active) view.pointerDown(point(e));
        }}
        onPointerMove={(e) => {
          const view = viewRef.current;
          if (!view) return;
          const zoomed = pinch.current.move(e.pointerId, point(e));
          if (zoomed) {
            view.zoomTo(zoomed.zoom, zoomed.anchor);
            setZoom(view.shownZoom);
          } else if (!pinch.current.active) view.pointerMove(point(e));
        }}
        onPointerUp={(e) => {
          const pinching = pinch.current.active;
          pinch.current.up(e.pointerId);
          if (!pinching) viewRef.current?.pointerUp(point(e));
        }}
        onPointerCancel={(e) => {
          pinch.current.up(e.pointerId);
          viewRef.current?.pointerCancel();
        }}
        onWheel={(e) =>
          viewRef.current?.wheel(e.deltaX, e.deltaY, e.ctrlKey || e.metaKey, point(e))
        }
      />
      {touch && <TouchControls view={currentView} ride={rideButton} />}
      {problem && (
        <p className="map-screen__problem" aria-live="polite">
          {problem}
        </p>
      )}
      <p className="visually-hidden" role="status" data-live="map">
        {notice}
      </p>
      <div className="map-screen__zoom" role="group" aria-label="Zoom">
        <Button
          title="Find me (F)"
          onClick={() => {
            viewRef.current?.findMe();
            setZoom(viewRef.current?.shownZoom ?? zoom);
          }}
        >
          Find me
        </Button>
        <Button
          aria-label="Zoom in"
          disabled={zoom >= MAX_ZOOM}
          onClick={() => {
            viewRef.current?.zoomBy(1);
            setZoom(viewRef.current?.shownZoom ?? zoom);
          }}
        >
          +
        </Button>
        <span className="map-screen__zoom-value" aria-label="Zoom">
          {zoomText(zoom)}
        </span>
        <Button
          aria-label="Zoom out"
          disabled={zoom <= MIN_ZOOM}
          onClick={() => {
            viewRef.current?.zoomBy(-1);
            setZoom(viewRef.current?.shownZoom ?? zoom);
          }}
        >
          −
        </Button>
      </div>
      <nav className="map-screen__shortcuts" aria-label="Places">
        <Button onClick={() => goTo({ name: "settings" })}>My house</Button>
        <Button onClick={() => goTo({ name: "talk" })}>School</Button>
        <Button tone="violet" onClick={() => goTo({ name: "review" })}>
          Library
        </Button>
        <Button
          aria-expanded={panel === "worlds"}
          onClick={() => setPanel(panel === "worlds" ? undefined : "worlds")}
        >
          Worlds
        </Button>
        <Button
          aria-expanded={panel === "controls"}
          onClick={() => setPanel(panel === "controls" ? undefined : "controls")}
        >
          Controls
        </Button>
      </nav>
      {panel === "worlds" && (
        <div className="map-screen__panel" data-panel="worlds-list">
          <MapProgress goTo={goTo} />
          <LevelList goTo={goTo} />
          <TalkList goTo={goTo} />
        </div>
      )}
      {panel === "controls" && (
        <div className="map-screen__panel" data-panel="controls">
          <h2 className="map-card__title">Controls</h2>
          <table className="map-screen__controls">
            <tbody>
              {CONTROLS.map(([keys, does]) => (
                <tr key={keys}>
                  <th scope="row">{keys}</th>
                  <td>{does}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <div className="map-screen__cards" aria-live="polite">
        {stageCard !== undefined && (
          <StageCard card={stageCard} onGo={goOnFromStage} button={button} />
        )}
        {inspected !== undefined && (
          <WordCard word={inspected} onClose={() => setInspected(undefined)} />
        )}
        {inspected === undefined && cardId !== undefined && (
          <PlaceCard
            id={cardId}
            onEnter={() => enter(cardId)}
            {...(picked?.id === cardId && picked.word && PLACE_WORDS[picked.word.kind]
              ? {
                  onWord: () => {
                    setInspected(picked.word);
                    setPicked(undefined);
                  },
                }
              : {})}
            onClose={closeCard}
            button={button}
            voice={voice}
            progress={progress}
          />
        )}
        {inspected === undefined &&
          cardId === undefined &&
          stageCard === undefined &&
          resting &&
          near === undefined &&
          step !== undefined && (
            <div className="map-card" data-card="next-step">
              <p className="map-card__title">{step.heading}</p>
              {step.complete ? (
                <p className="map-card__text">{step.way}</p>
              ) : (
                <>
                  <p className="map-card__text">{step.counts}</p>
                  <ProgressBar value={step.value} label={step.counts} />
                  <Button tone="green" onClick={() => enter(progress.todaysLevel.id)}>
                    Go
                  </Button>
                </>
              )}
            </div>
          )}
      </div>
    </section>
  );
}

interface PlaceCardProps {
  id: string;
  onEnter: () => void;
  /** The pick carried a thing with a word: offered before going in. */
  onWord?: () => void;
  onClose: () => void;
  button: (text: string) => string;
  voice: boolean;
  progress: ReturnType<typeof useWorldProgress>;
}

function PlaceCard({ id, onEnter, onWord, onClose, button, voice, progress }: PlaceCardProps) {
  const { stars } = useClearLevels();
  const card = (
    kind: string,
    title: string,
    body: React.ReactNode,
    action?: string,
    portrait?: string,
  ) => (
    <div className="map-card" data-card={id} role="region" aria-label={title}>
      <p className="map-card__kind">{kind}</p>
      <div className="map-card__head">
        {portrait !== undefined && <Portrait name={portrait} />}
        <p className="map-card__title">{title}</p>
      </div>
      {body}
      <div className="map-card__actions">
        {action !== undefined && (
          <Button tone="green" onClick={onEnter}>
            {button(action)}
          </Button>
        )}
        {onWord && <Button onClick={onWord}>Listen to the word first</Button>}
        <Button aria-label="Close" title="Close (Esc)" onClick={onClose}>
          ✕
        </Button>
      </div>
    </div>
  );
  if (id === "port" || id === "airport") {
    const desk = deskCard(id, progress.profile, progress.clear, voice);
    return card(desk.title, desk.title, <p className="map-card__text">{desk.text}</p>, desk.button);
  }
  const special = SPECIAL_CARDS[id];
  if (special)
    return card(
      "Place",
      special.title,
      <p className="map-card__text">{special.about}</p>,
      special.button,
    );
  if (id.startsWith("npc-")) {
    const name = characterName(id);
    const who = CHARACTERS.find((c) => c.id === id);
    const hosted = hostedLevel(id, progress.profile.world, progress.states);
    return card(
      "Talk",
      name,
      <>
        {who && <p className="map-card__text">{who.role}</p>}
        {who && <p className="map-card__text">{who.story}</p>}
        {hosted && <p className="map-card__text">{`This talk counts for ${hosted.title}.`}</p>}
      </>,
      `Talk to ${name}`,
      name,
    );
  }
  const level = levelCard(id);
  if (!level) return null;
  const n = stars.get(id) ?? 0;
  return card(
    level.kind,
    level.title,
    <>
      <p className="map-card__text">{level.about}</p>
      {level.count && <p className="map-card__text">{level.count}</p>}
      <p className="map-card__text">
        {n > 0 ? `Your stars: ${"★".repeat(n)}${"☆".repeat(3 - n)}` : "New for you"}
      </p>
    </>,
    level.button,
    level.host,
  );
}

function WordCard({ word, onClose }: { word: PickedWord; onClose: () => void }) {
  const [problem, setProblem] = useState<string | null>(null);
  const entry = PLACE_WORDS[word.kind];
  if (!entry) return null;
  const sentence = placeSentence(entry, word.seed);
  const left = Math.min(
    Math.max(150, word.screen.x / (window.devicePixelRatio || 1)),
    Math.max(150, window.innerWidth - 150),
  );
  const top = Math.max(170, word.screen.y / (window.devicePixelRatio || 1));
  return (
    <div
      className="map-card map-card--word"
      data-card="word"
      role="region"
      aria-label={entry.word}
      style={{ left, top }}
    >
      <p className="map-card__title">
        {entry.word}{" "}
        <ListenButton
          text={entry.word}
          ariaLabel={`Listen to the word ${entry.word}`}
          onError={setProblem}
        />
      </p>
      <p className="map-card__text" lang="pt-BR">
        {entry.meaning}
      </p>
      {sentence && (
        <p className="map-card__text">
          {sentence}{" "}
          <ListenButton text={sentence} ariaLabel={`Listen: ${sentence}`} onError={setProblem} />
        </p>
      )}
      {entry.tip && <p className="map-card__text">{entry.tip}</p>}
      {problem && (
        <p className="map-card__text" role="status">
          {problem}
        </p>
      )}
      <Button aria-label="Close" title="Close (Esc)" onClick={onClose}>
        ✕
      </Button>
    </div>
  );
}

const CONTROLS: readonly (readonly [string, string])[] = [
  ["Arrows or WASD", "Walk"],
  ["Shift", "Run"],
  ["Space", "Jump"],
  ["Enter", "Go in a place, or talk to a person"],
  ["X", "Get in or out of a ride (car, bus, bicycle, tractor)"],
  ["F", "Find me"],
  ["Click", "Go there. Click a thing to learn its word"],
  ["Drag or scroll", "Move the map"],
  ["Pinch, + and −", "Zoom"],
  ["Esc", "Close a card or a panel"],
];
