/** The live talk: header with clock and counts, the log, help, corrections and the answer field. */
import { useEffect, useRef, useState } from "react";
import { WORLDS, type TalkCharacter } from "../../course";
import { ListenButton, MicrophoneControl, type MicState } from "../voice";
import {
  TALK_RULES,
  clockSeconds,
  clockText,
  tutorName,
  type TalkLevel,
  type TalkSession,
  type TalkState,
} from "../../talk";
import { Button } from "../Button";
import { Sheet } from "../Sheet";
import { Portrait } from "./Portrait";
import { talkStyle } from "../../speech";

export interface TalkLiveProps {
  session: TalkSession;
  state: TalkState;
  level?: TalkLevel;
  character?: TalkCharacter;
  onTicket: (worldId: string) => void;
}

function timeOf(at: string): string {
  const d = new Date(at);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

/** The clock's face: time left, "Last lines" at zero, "Done" once the talk is over. */
function useClock(session: TalkSession, state: TalkState): { text: string; low: boolean } | null {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, []);
  const first = state.turns[0];
  if (session.topic.desk || !first) return null;
  if (state.over) return { text: "Done", low: false };
  const left = (Date.parse(first.at) + clockSeconds(session.topic.minutes) * 1000 - now) / 1000;
  if (left <= 0) return { text: "Last lines", low: true };
  return { text: clockText(left), low: left <= TALK_RULES.lowSeconds };
}

export function TalkLive({ session, state, level, character, onTicket }: TalkLiveProps) {
  const topic = session.topic;
  const tutor = tutorName(topic);
  const style = talkStyle(topic);
  const [typed, setTyped] = useState("");
  const [mic, setMic] = useState<MicState>("ready");
  const [showFixes, setShowFixes] = useState(false);
  const [helpAsked, setHelpAsked] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const clock = useClock(session, state);
  const yours = state.phase === "you" && !state.over;
  const answers = session.answers;
  const capped = Math.min(answers, TALK_RULES.answersToClear);
  const beginner = topic.level === "A1" || topic.level === "A2";
  const helpOpen = state.tips
    ? !state.over && state.ticket === undefined && (yours || (beginner && state.turns.length === 1))
    : helpAsked;
  useEffect(() => {
    if (!yours) setHelpAsked(false);
  }, [yours]);

  const send = () => {
    const text = typed;
    setTyped("");
    void session.send(text);
  };
  const ticketWorld = state.ticket ? WORLDS.find((w) => w.id === state.ticket) : undefined;
  const errorText = state.error;

  return (
    <section
      className="talk talk--live"
      data-screen="talk"
      data-talk="live"
      data-phase={state.phase}
    >
      <header className="talk__head">
        <Portrait name={character?.name ?? tutor} />
        <div>
          <p className="talk__name">{tutor}</p>
          <h1 className="talk__title">{topic.title}</h1>
          <p className="talk__goal">{topic.goal}</p>
        </div>
        {clock && (
          <p
            className="talk__clock"
            data-low={clock.low ? "true" : undefined}
            aria-label="Time left"
          >
            {clock.text}
          </p>
        )}
        {level && (
          <p
            className="talk__count"
            aria-label={`Answer ${TALK_RULES.answersToClear} times to clear it`}
          >
            {`${capped} / ${TALK_RULES.answersToClear}`}
          </p>
        )}
        <Button
          tone="violet"
          onClick={() => setShowFixes(true)}
          data-fixes={state.corrections.length}
        >
          {`${state.corrections.length}${state.corrections.length === 1 ? " fix" : " fixes"}`}
        </Button>
      </header>

      <ol className="talk__log" aria-live="polite" aria-label="The conversation">
        {state.turns.map((turn, i) => (
          <li key={i} className={`talk__turn talk__turn--${turn.role}`} data-role={turn.role}>
            <span className="talk__who">{turn.role === "you" ? "Me" : tutor}</span>
            <time className="talk__time" dateTime={turn.at}>
              {timeOf(turn.at)}
            </time>
            <p className="talk__text">{turn.text}</p>
            <ListenButton
              text={turn.text}
              voice={turn.role === "tutor" ? topic.voice : undefined}
              style={turn.role === "tutor" ? style : undefined}
              onError={(text) => session.showError(text)}
              ariaLabel={
                turn.role === "you" ? "Listen to what you said" : `Listen to what ${tutor} said`
              }
            />
          </li>
        ))}
        {mic === "recording" && <li className="talk__turn talk__turn--you">Listening…</li>}
        {mic === "sending" && (
          <li className="talk__turn talk__turn--you">Writing what you said…</li>
        )}
        {state.phase === "thinking" && (
          <li className="talk__turn talk__turn--tutor" aria-label={`${tutor} is writing`}>
            …
          </li>
        )}
      </ol>

      {errorText && (
        <p className="talk__error" role="alert">
          {errorText}
        </p>
      )}

      <aside className="talk__side">
        {level && (
          <p className="talk__level">
            {`${level.title}: Answer ${TALK_RULES.answersToClear} times to clear it: ${capped} / ${TALK_RULES.answersToClear}`}
          </p>
        )}
        {state.over && (
          <div className="talk__over">
            <p>This talk is over.</p>
            <Button tone="green" autoFocus onClick={() => void session.requestFinish()}>
              See my report
            </Button>
          </div>
        )}
        {ticketWorld && (
          <div className="talk__ticket" role="status">
            <p>{`Your ticket to ${ticketWorld.title} is ready`}</p>
            <Button
              tone="green"
              disabled={state.phase === "tutor"}
              onClick={() => onTicket(ticketWorld.id)}
            >
              {topic.desk?.kind === "port" ? "Go to the boat" : "Go to the plane"}
            </Button>
          </div>
        )}
        <Button
          tone="amber"
          onClick={() => session.setTips(!state.tips)}
          aria-pressed={state.tips}
        >{`Tips: ${state.tips ? "on" : "off"}`}</Button>
      </aside>

      {helpOpen && (
        <div className="talk__help" aria-live="polite">
          {state.help?.loading || state.help === null ? (
            <p>One moment…</p>
          ) : (
            <>
              <p className="talk__help-said">{`${tutor} said:`}</p>
              <p>{state.help.meaning}</p>
              <p>You can say:</p>
              <ul>
                {state.help.ideas.map((idea, i) => (
                  <li key={i}>
                    <span>{idea}</span>
                    <ListenButton
                      text={idea}
                      onError={(text) => session.showError(text)}
                      ariaLabel={`Listen to: ${idea}`}
                    />
                    <Button
                      title="Put this in the field to send"
                      aria-label={`Put this in the field to send: ${idea}`}
                      onClick={() => {
                        setTyped(idea);
                        field.current?.focus();
                      }}
                    >
                      Use
                    </Button>
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}
      {state.tips && !helpOpen && state.help?.ideas[0] && (
        <p className="talk__tips-bar">{`You can say: ${state.help.ideas[0]}`}</p>
      )}
      {!state.tips && !helpOpen && (
        <Button
          disabled={!yours || state.help?.loading === true}
          onClick={() => {
            setHelpAsked(true);
            void session.fetchHelp();
          }}
        >
          {state.help?.loading ? "One moment…" : "Help me"}
        </Button>
      )}

      <form
        className="talk__answer"
        onSubmit={(e) => {
          e.preventDefault();
          send();
        }}
      >
        <input
          ref={field}
          className="talk__field"
          aria-label="Your answer"
          value={state.over ? "" : typed}
          disabled={state.over}
          placeholder={
            state.over ? "The talk is over" : yours ? "Write in English…" : `${tutor} is speaking…`
          }
          onChange={(e) => setTyped(e.target.value)}
        />
        <Button type="submit" tone="green" disabled={!yours || typed.trim() === ""}>
          Send
        </Button>
        {state.over ? (
          <p className="talk__mic-off">The talk is over</p>
        ) : (
          <MicrophoneControl
            disabled={!yours}
            waitLabel={`Wait for ${tutor}…`}
            onText={(text) => void session.transcript(text)}
            onError={(text) => session.microphoneError(text)}
            onState={setMic}
          />
        )}
      </form>
      {session.offersWriting && (
        <Button
          onClick={() => {
            session.writeInstead();
            field.current?.focus();
          }}
        >
          I can not talk now: I will write
        </Button>
      )}

      <Button tone="red" onClick={() => void session.requestFinish()}>
        {topic.desk ? "Leave the desk" : "Finish talk"}
      </Button>

      {state.askingFinish && level && (
        <Sheet title="Finish now?" fit onClose={() => session.keepTalking()}>
          <p>{`You answered ${answers} of ${TALK_RULES.answersToClear}. If you finish now, ${level.title} stays open on the map.`}</p>
          <div className="talk__actions">
            <Button tone="green" autoFocus onClick={() => session.keepTalking()}>
              Keep talking
            </Button>
            <Button tone="red" onClick={() => void session.finish()}>
              Finish
            </Button>
          </div>
        </Sheet>
      )}
      {showFixes && (
        <Sheet
          title={`Corrections (${state.corrections.length})`}
          onClose={() => setShowFixes(false)}
        >
          {state.corrections.length === 0 ? (
            <p>No errors found yet.</p>
          ) : (
            <ul className="talk__fixes">
              {state.corrections.map((c, i) => (
                <li key={i}>
                  <s>{c.said}</s> <strong>{c.better}</strong> <small>{c.why}</small>
                </li>
              ))}
            </ul>
          )}
        </Sheet>
      )}
    </section>
  );
}
