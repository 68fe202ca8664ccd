import { useEffect, useMemo, useRef, useState } from "react";
import { LEVEL_BANDS, levelCardFigures, studySeconds, studyTimeText } from "../../course";
import { useAppStore } from "../appStore";
import { Button } from "../Button";
import { useSearch } from "../live";
import { SEASON_TEXTS, seasonOf } from "../map";
import { setNight } from "../profileWrites";
import { ProgressBar } from "../ProgressBar";
import { useClearLevels, useProfile, useToday, useXpTotals } from "../progress";
import { Sheet } from "../Sheet";
import { ConsentSheet, useVoiceConsent } from "../voice";
import { withdrawVoiceConsent } from "../../speech";
import { fullBuildText, thisBuild, versionText, type BuildInfo } from "./buildLine";
import { appConfig } from "../../shell";
import { AccountSection } from "./AccountSection";
import { CharacterPicker } from "./CharacterPicker";
import { countryName } from "./countries";
import { CountryList } from "./CountryList";
import { InstallPart } from "./InstallPart";
import { LevelFigure } from "./LevelFigure";
import "./house.css";

const XP_TIMES = { fields: ["at"] };
const TALK_TURNS = { fields: ["turns"] };

/** "Your English": where the learner probably stands, and the way on. */
function LevelCard() {
  const store = useAppStore();
  const { clear, stars } = useClearLevels();
  const today = useToday();
  const { totals } = useXpTotals(today);
  const xp = useSearch(store?.xp, XP_TIMES);
  const talks = useSearch(store?.talks, TALK_TURNS);
  const seconds = useMemo(
    () =>
      studySeconds(
        xp.rows.map((r) => r.at),
        talks.rows,
      ),
    [xp.rows, talks.rows],
  );
  const card = levelCardFigures({
    bands: LEVEL_BANDS,
    stars,
    studySeconds: seconds,
    streak: totals.streak,
    clear,
  });
  const fill = card.percent;
  return (
    <section className="house__column" aria-labelledby="house-english">
      <h2 id="house-english">Your English</h2>
      <div className="level-card">
        <div className="level-card__head">
          <span className={`level-badge${card.longBadge ? " level-badge--long" : ""}`}>
            {card.band.level}
          </span>
          <p>
            You are probably at <strong>{card.band.name}</strong>
          </p>
        </div>
        <p className="level-card__can">{card.band.can}</p>
        <ol className="stairs" aria-label={`Your level: ${card.band.level}`}>
          {card.steps.map((step) => (
            <li
              key={step.label}
              className={`stairs__step stairs__step--${step.state}`}
              data-state={step.state}
              aria-current={step.state === "here" ? "step" : undefined}
            >
              {step.state === "here" && <LevelFigure />}
              <span
                className="stairs__block"
                style={{
                  height: step.height,
                  ...(step.state === "here" ? { ["--fill" as string]: `${fill}%` } : {}),
                }}
              />
              <span className="stairs__label">{step.label}</span>
              {step.state === "soon" && <span className="stairs__soon">soon</span>}
            </li>
          ))}
        </ol>
        <p className="level-card__way" data-testid="way">
          {card.wayText}
        </p>
        <ProgressBar value={card.percent / 100} color="var(--amber)" label={card.wayText} />
        <dl className="level-card__facts">
          <div>
            <dt>Study time</dt>
            <dd>{studyTimeText(seconds)}</dd>
          </div>
          <div>
            <dt>Lessons</dt>
            <dd>{card.lessons}</dd>
          </div>
          <div>
            <dt>Talks</dt>
            <dd>{talks.rows.length}</dd>
          </div>
          <div>
            <dt>Streak</dt>
            <dd>{card.streakText}</dd>
          </div>
        </dl>
        <ul className="level-card__worlds">
          {card.worlds.map((w) => (
            <li key={w.id}>
              <span>{w.title}</span>
              <ProgressBar
                value={w.total === 0 ? 0 : w.clear / w.total}
                color="var(--green)"
                label={w.title}
              />
              <span>
                {w.clear} of {w.total}
              </span>
            </li>
          ))}
        </ul>
        <p className="house__note">
          An estimate from the places that you cleared, your stars and your study time. It is not an
          exam.
        </p>
      </div>
    </section>
  );
}

/** "Your character" and "Where you live". */
function CharacterAndPlace() {
  const store = useAppStore();
  const { profile, guess } = useProfile();
  const [countries, setCountries] = useState(false);
  const today = useToday();
  const season = SEASON_TEXTS[seasonOf(profile.country, today)];
  const chosen = profile.countryBy === "learner";
  const onOff = (night: boolean) => {
    if (!store) return;
    setNight(store, night).catch((error: unknown) =>
      console.warn("profile: day and night was not stored", error),
    );
  };
  return (
    <section className="house__column" aria-labelledby="house-character">
      <h2 id="house-character">Your character</h2>
      <p>Choose who you are on the map.</p>
      <CharacterPicker />
      <h3>Where you live</h3>
      <div className="house__row">
        <span>My country</span>
        <Button onClick={() => setCountries(true)} data-testid="country-button">
          {chosen ? countryName(profile.country) : `Automatic: ${countryName(guess)}`}
        </Button>
      </div>
      <p className="house__season" data-testid="season">
        <strong>{season.name}</strong> now. {season.about}
      </p>
      <div className="house__row" role="group" aria-label="Day and night">
        <span>Day and night</span>
        <button
          type="button"
          className="choice"
          aria-pressed={profile.night}
          onClick={() => onOff(true)}
        >
          On
        </button>
        <button
          type="button"
          className="choice"
          aria-pressed={!profile.night}
          onClick={() => onOff(false)}
        >
          Off
        </button>
      </div>
      <p>
        {profile.night
          ? "The map follows the clock of this device: at night it is dark, and the street lamps light the roads."
          : "The map is always in the light of the day."}
      </p>
      <p className="house__note">
        The map has the season of your country. The app reads the country from the time zone of this
        device, not from your position.
      </p>
      {countries && (
        <Sheet title="My country" onClose={() => setCountries(false)}>
          <CountryList onPicked={() => setCountries(false)} />
        </Sheet>
      )}
    </section>
  );
}

/** "Your voice and AI": On asks through the consent sheet; Off is a refusal at once. */
function VoiceChoice() {
  const store = useAppStore();
  const given = useVoiceConsent(store?.state) === true;
  const [asking, setAsking] = useState(false);
  const refuse = () => {
    withdrawVoiceConsent(store?.state).catch((error: unknown) =>
      console.warn("voice: the answer was not saved", error),
    );
  };
  return (
    <section className="house__column" aria-labelledby="house-voice">
      <h2 id="house-voice">Your voice and AI</h2>
      <div className="house__row" role="group" aria-label="Use my voice">
        <span>Use my voice</span>
        <button
          type="button"
          className="choice"
          aria-pressed={given}
          onClick={() => setAsking(true)}
        >
          On
        </button>
        <button type="button" className="choice" aria-pressed={!given} onClick={refuse}>
          Off
        </button>
      </div>
      <p>
        {given
          ? "When you speak, the recording goes to a speech-to-text service, and the text of a talk goes to an AI service for the answer of the character."
          : "The exercises where you speak, and the talks, ask you first."}
      </p>
      {asking && <ConsentSheet store={store?.state} onClose={() => setAsking(false)} />}
    </section>
  );
}

export const COPIED_MS = 1500;

export interface BuildLineProps {
  build?: BuildInfo;
  copy?: (text: string) => Promise<void>;
}

/** The version and channel; a press copies the full build text. */
export function BuildLine({ build = thisBuild(), copy }: BuildLineProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const full = fullBuildText(build);
  const onClick = () => {
    const write = copy ?? ((text: string) => navigator.clipboard.writeText(text));
    void Promise.resolve()
      .then(() => write(full))
      .then(
        () => {
          setCopied(true);
          clearTimeout(timer.current);
          timer.current = setTimeout(() => setCopied(false), COPIED_MS);
        },
        () => undefined,
      );
  };
  return (
    <p className="house__build">
      <button
        type="button"
        className="house__build-button"
        title={`${full}. Click to copy.`}
        onClick={onClick}
      >
        {versionText(build)} ({build.channel})
      </button>
      <span role="status">{copied ? "Copied" : ""}</span>
    </p>
  );
}

/** "My house": the level estimate and every choice the learner can change later. */
export interface HouseProps {
  /** Web page mode (the install part shows); the build's configuration by default. */
  web?: boolean;
}

export function House({ web = appConfig().web }: HouseProps) {
  return (
    <section className="house" data-screen="settings">
      <h1 className="house__title">My house</h1>
      <div className="house__columns">
        <LevelCard />
        <CharacterAndPlace />
        <VoiceChoice />
        {web && <InstallPart />}
        <AccountSection web={web} />
      </div>
      <BuildLine />
    </section>
  );
}
