/** The talk screen: what to play, the intro, the live talk, the report and the practice. */
import { useEffect, useMemo, useRef, useState } from "react";
import { ApiClient, type CoachLearner, type FeatureStatus } from "../../api";
import {
  TALK_TOPICS,
  WORLDS,
  deskTopic,
  findLevel,
  findTopic,
  tutorCharacter,
  type TalkTopic,
} from "../../course";
import { playSpeech, status, stopSpeech } from "../../speech";
import {
  TALK_RULES,
  TalkSession,
  learnerOf,
  readTips,
  tutorName,
  writeTips,
  type TalkCoach,
  type TalkLevel,
  type TalkSpeech,
  type TalkState,
  type TalkStore,
} from "../../talk";
import { useAppStore } from "../appStore";
import { useProfile } from "../progress";
import { Button } from "../Button";
import { appConfig } from "../../shell";
import { LoadingCard } from "../LoadingCard";
import type { Travel } from "../route";
import { Portrait } from "./Portrait";
import { TalkLive } from "./TalkLive";
import { TalkReport } from "./TalkReport";
import "./talk.css";

export interface TalkScreenProps {
  topicId?: string;
  levelId?: string;
  travel?: Travel;
  /** The coach (the application API's by default). */
  coach?: TalkCoach;
  features?: () => Promise<FeatureStatus>;
  speech?: TalkSpeech;
  store?:
    (TalkStore & { state?: { upsert(doc: Record<string, unknown>): Promise<unknown> } }) | null;
  learner?: CoachLearner;
  onExit: () => void;
  onTicket: (worldId: string) => void;
}

const appTalkSpeech: TalkSpeech = {
  play: (text, voice, style) => playSpeech(text, undefined, voice, style),
  stop: () => stopSpeech(),
};

function appCoach(): TalkCoach {
  return new ApiClient({ url: appConfig().apiUrl }).coach;
}

function worldTitle(id: string): string {
  return WORLDS.find((w) => w.id === id)?.title ?? id;
}

function browserStorage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

/** The topic a route asks for: the desk it opens, else the topic by id, else the level's topic. */
export function topicForRoute(
  props: Pick<TalkScreenProps, "topicId" | "levelId" | "travel">,
): TalkTopic | undefined {
  if (props.travel) {
    return deskTopic(props.travel.kind, props.travel.from, props.travel.options) ?? undefined;
  }
  return findTopic(props.topicId ?? findLevel(props.levelId)?.level.topicId);
}

export function TalkScreen(props: TalkScreenProps) {
  const { features = status, travel, onExit, onTicket } = props;
  const [ready, setReady] = useState<FeatureStatus | null>(null);
  const [picked, setPicked] = useState<TalkTopic | undefined>(undefined);
  useEffect(() => {
    let open = true;
    void features().then((s) => {
      if (open) setReady(s);
    });
    return () => {
      open = false;
    };
  }, [features]);

  if (!ready) {
    return (
      <section className="talk" data-screen="talk">
        <LoadingCard label="One moment…" />
      </section>
    );
  }
  if (!ready.speaker || !ready.listener || !ready.coach) {
    return (
      <section className="talk talk--card" data-screen="talk" data-talk="not-ready">
        <h1>The voice is not ready</h1>
        <p>Tovalune can not reach its voice server now. Check your connection and try again.</p>
        {travel && (
          <div className="talk__actions">
            {travel.options.map((id) => (
              <Button key={id} tone="green" onClick={() => onTicket(id)}>
                {`Travel to ${worldTitle(id)} with no talk`}
              </Button>
            ))}
          </div>
        )}
        <Button onClick={onExit}>Back to the map</Button>
      </section>
    );
  }
  const topic = topicForRoute(props) ?? picked;
  if (!topic) return <TopicPicker onPick={setPicked} />;
  return <TalkPlay {...props} topic={topic} />;
}

function TopicPicker({ onPick }: { onPick: (topic: TalkTopic) => void }) {
  return (
    <section className="talk talk--card" data-screen="talk" data-talk="picker">
      <h1>Pick a conversation</h1>
      <p>Your tutor talks at your level. Your errors become review cards.</p>
      <ul className="talk__topics" data-scroll-list>
        {TALK_TOPICS.map((t) => (
          <li key={t.id}>
            <button
              type="button"
              className="talk__topic"
              data-topic={t.id}
              onClick={() => onPick(t)}
            >
              <span className="talk__topic-group">{t.group}</span>
              <strong>{t.title}</strong>
              <span>{t.goal}</span>
              <span className="talk__topic-meta">{`About ${t.minutes} min, +${TALK_RULES.reportXp} XP`}</span>
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function TalkPlay(props: TalkScreenProps & { topic: TalkTopic }) {
  const { topic, levelId, onExit, onTicket } = props;
  const provided = useAppStore();
  const store = props.store === undefined ? provided : props.store;
  // The learner the coach hears about: the profile's country, age and figure.
  const { profile } = useProfile();
  const profileLearner = props.learner ?? learnerOf(profile);
  const learnerRef = useRef(profileLearner);
  learnerRef.current = profileLearner;

  const level: TalkLevel | undefined = useMemo(() => {
    const found = topic.desk ? undefined : findLevel(levelId);
    return found
      ? { id: found.level.id, title: found.level.title, world: found.world.id }
      : undefined;
  }, [topic, levelId]);

  const [session, setSession] = useState<TalkSession | null>(null);
  const [state, setState] = useState<TalkState | null>(null);
  useEffect(() => {
    const s = new TalkSession({
      topic,
      level,
      coach: props.coach ?? appCoach(),
      speech: props.speech ?? appTalkSpeech,
      store,
      get learner() {
        return learnerRef.current;
      },
      tips: readTips(browserStorage()),
      saveTips: (on) => writeTips(on, browserStorage(), store?.state ?? null),
      log: (message, error) => console.error(message, error),
    });
    setSession(s);
    setState(s.state);
    const stop = s.subscribe(setState);
    return () => {
      stop();
      s.close();
    };
    // One session per screen: the route makes a fresh screen for every talk.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Talk focus collapses the heads-up display while the conversation runs.
  const focused =
    state !== null &&
    (state.phase === "tutor" || state.phase === "you" || state.phase === "thinking");
  useEffect(() => {
    if (!focused) return;
    const root = document.documentElement;
    root.dataset.focus = "talk";
    return () => {
      delete root.dataset.focus;
    };
  }, [focused]);

  const left = state?.left === true;
  useEffect(() => {
    if (left) onExit();
  }, [left, onExit]);

  const character = tutorCharacter(topic);
  if (!session || !state) {
    return (
      <section className="talk" data-screen="talk">
        <LoadingCard label="One moment…" />
      </section>
    );
  }
  if (state.phase === "intro") {
    return <TalkIntro session={session} />;
  }
  if (state.phase === "wrapping") {
    return (
      <section
        className="talk talk--card"
        data-screen="talk"
        data-talk="wrapping"
        aria-live="polite"
      >
        <h1>Your coach reads the talk…</h1>
        <p>The report is ready in a few seconds.</p>
      </section>
    );
  }
  if (state.phase === "done") {
    if (!state.report) {
      return (
        <section className="talk talk--card" data-screen="talk" data-talk="closed">
          <h1>Talk closed</h1>
          <p>You did not answer, so there is no report.</p>
          <Button tone="green" onClick={onExit} autoFocus>
            Back to the map
          </Button>
        </section>
      );
    }
    return (
      <TalkReport
        topic={topic}
        level={level}
        answers={session.answers}
        report={state.report}
        reportError={state.reportError || state.error}
        store={store}
        onExit={onExit}
      />
    );
  }
  return (
    <TalkLive
      session={session}
      state={state}
      level={level}
      character={character}
      onTicket={onTicket}
    />
  );
}

function TalkIntro({ session }: { session: TalkSession }) {
  const topic = session.topic;
  const character = tutorCharacter(topic);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.repeat) return;
      e.preventDefault();
      void session.start();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [session]);
  return (
    <section className="talk talk--card" data-screen="talk" data-talk="intro">
      <Portrait name={character?.name ?? topic.title} />
      <h1>{character?.name ?? topic.title}</h1>
      {character && <p className="talk__role">{character.role}</p>}
      <p>{character?.story ?? topic.brief}</p>
      <h2>Your goal</h2>
      <p className="talk__goal">{topic.goal}</p>
      <Button tone="green" autoFocus onClick={() => void session.start()}>
        Start the conversation
      </Button>
      <p className="talk__note">{`${tutorName(topic)} speaks first. Then you answer with the microphone.`}</p>
    </section>
  );
}
