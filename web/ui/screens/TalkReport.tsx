/** The report after a talk and the practice of its sentences. */
import { useState } from "react";
import type { CoachReport } from "../../api";
import type { TalkTopic, WordMark, XpStore } from "../../course";
import { ListenButton, MicrophoneControl } from "../voice";
import {
  TALK_RULES,
  practiceHeard,
  practiceSentences,
  wordsSaid,
  type TalkLevel,
} from "../../talk";
import { Button } from "../Button";

export interface TalkReportProps {
  topic: TalkTopic;
  level?: TalkLevel;
  answers: number;
  report: CoachReport;
  /** Shown above the report: why it is the fallback one, or that it was not saved. */
  reportError: string;
  store?: XpStore | null;
  onExit: () => void;
}

function times(n: number): string {
  return `${n}${n === 1 ? " time" : " times"}`;
}

export function TalkReport({
  topic,
  level,
  answers,
  report,
  reportError,
  store,
  onExit,
}: TalkReportProps) {
  const [practising, setPractising] = useState(false);
  const [practised, setPractised] = useState(false);
  const [listenError, setListenError] = useState("");
  const onListenError = (text: string | null) => setListenError(text ?? "");
  const sentences = practiceSentences(report);
  if (practising) {
    return (
      <TalkPractice
        sentences={sentences}
        store={store}
        onBack={(done) => {
          setPractising(false);
          if (done) setPractised(true);
        }}
      />
    );
  }
  const ok = report.rewrites.filter((r) => r.ok).length;
  const [first, ...rest] = report.patterns;
  const clear = answers >= TALK_RULES.answersToClear;
  return (
    <section className="talk talk--report" data-screen="talk" data-talk="report">
      {(reportError || listenError) && (
        <p className="talk__error" role="alert">
          {[reportError, listenError].filter(Boolean).join(" ")}
        </p>
      )}
      <p className="talk__kicker">{`Talk complete: ${topic.title}`}</p>
      <h1>{report.headline || "Here is your report"}</h1>
      {level && (
        <p className="talk__clear" data-clear={clear ? "true" : "false"}>
          {clear
            ? `${level.title} clear!`
            : `${level.title} is not clear yet: ${answers} of ${TALK_RULES.answersToClear} answers.`}
        </p>
      )}
      <dl className="talk__figures">
        <div>
          <dt>answers with no error</dt>
          <dd>{`${ok} of ${report.rewrites.length}`}</dd>
        </div>
        <div>
          <dt>words you said</dt>
          <dd>{wordsSaid(report)}</dd>
        </div>
        <div>
          <dt>XP</dt>
          <dd>{`+${TALK_RULES.reportXp}`}</dd>
        </div>
      </dl>
      {first ? (
        <>
          <h2>Work on this first</h2>
          <Pattern pattern={first} />
          {rest.length > 0 && <h2>Then these</h2>}
          {rest.map((p, i) => (
            <Pattern key={i} pattern={p} />
          ))}
        </>
      ) : (
        <>
          <h2>No error patterns</h2>
          <p>
            The coach found no repeated error in this talk. Try a harder topic, or longer answers.
          </p>
        </>
      )}
      <h2>Your answers, as a fluent speaker says them</h2>
      <ul className="talk__rewrites">
        {report.rewrites.map((r, i) => (
          <li key={i} data-ok={r.ok ? "true" : "false"}>
            {!r.ok && <p className="talk__said">{`You said: ${r.said}`}</p>}
            <p>
              <strong>{r.natural}</strong>
            </p>
            {r.ok && <p className="talk__noerror">No error</p>}
            <ListenButton
              text={r.natural}
              onError={onListenError}
              ariaLabel={`Listen to: ${r.natural}`}
            />
          </li>
        ))}
      </ul>
      {report.strengths.length > 0 && (
        <>
          <h2>You did this well</h2>
          <ul>
            {report.strengths.map((s, i) => (
              <li key={i}>{s}</li>
            ))}
          </ul>
        </>
      )}
      {report.vocabulary && report.vocabulary.length > 0 && (
        <>
          <h2>New words and expressions from this talk</h2>
          <ul>
            {report.vocabulary.map((w, i) => (
              <li key={i}>
                <strong>{w.term}</strong> <span lang="pt-BR">{w.meaning}</span>
                {w.example && <em> {w.example}</em>}
                <ListenButton
                  text={w.term}
                  onError={onListenError}
                  ariaLabel={`Listen to: ${w.term}`}
                />
              </li>
            ))}
          </ul>
        </>
      )}
      {report.phrases.length > 0 && (
        <>
          <h2>Phrases for the next time</h2>
          <ul>
            {report.phrases.map((p, i) => (
              <li key={i}>
                {p} <ListenButton text={p} onError={onListenError} ariaLabel={`Listen to: ${p}`} />
              </li>
            ))}
          </ul>
        </>
      )}
      <footer className="talk__footer">
        <p>{`${practised ? "Practice done. " : ""}The answers with an error are now review cards.`}</p>
        <Button tone="green" onClick={onExit}>
          Back to the map
        </Button>
        {sentences.length > 0 && (
          <Button tone="violet" onClick={() => setPractising(true)}>
            {practised ? "Practice again" : `Practice ${sentences.length} sentences now`}
          </Button>
        )}
      </footer>
    </section>
  );
}

function Pattern({ pattern }: { pattern: CoachReport["patterns"][number] }) {
  return (
    <article className="talk__pattern">
      <h3>
        {pattern.name} <small>{times(pattern.examples.length)}</small>
      </h3>
      <p>{pattern.rule}</p>
      <ul>
        {pattern.examples.map((e, i) => (
          <li key={i}>
            <s>{e.said}</s> <strong>{e.better}</strong>
          </li>
        ))}
      </ul>
    </article>
  );
}

interface Heard {
  text: string;
  right: boolean;
  marks: WordMark[];
}

function TalkPractice({
  sentences,
  store,
  onBack,
}: {
  sentences: readonly string[];
  store?: XpStore | null;
  onBack: (done: boolean) => void;
}) {
  const [index, setIndex] = useState(0);
  const [heard, setHeard] = useState<Heard | null>(null);
  const [error, setError] = useState("");
  const sentence = sentences[index] ?? "";
  const last = index === sentences.length - 1;
  const next = () => {
    if (last) onBack(true);
    else {
      setIndex(index + 1);
      setHeard(null);
    }
  };
  return (
    <section className="talk talk--practice" data-screen="talk" data-talk="practice">
      <p className="talk__kicker">{`Practice, ${index + 1} of ${sentences.length}`}</p>
      <p className="talk__sentence">
        {heard
          ? heard.marks.map((m, i) => (
              <span
                key={i}
                data-ok={m.ok ? "true" : "false"}
                className={m.ok ? "talk__word" : "talk__word talk__word--missed"}
              >
                {m.word}{" "}
              </span>
            ))
          : sentence}
      </p>
      <ListenButton
        text={sentence}
        onError={(t) => setError(t ?? "")}
        ariaLabel={`Listen to: ${sentence}`}
      />
      {heard && (
        <p className="talk__result" role="status">
          {heard.right ? `Good! +${TALK_RULES.practiceXp} XP` : "Not yet. Listen and try again"}
          {` \u201c${heard.text}\u201d`}
        </p>
      )}
      {error && (
        <p className="talk__error" role="alert">
          {error}
        </p>
      )}
      {!heard?.right && (
        <MicrophoneControl
          onText={(text) => {
            setError("");
            void practiceHeard(sentence, text, store).then(
              (h) => setHeard({ text, ...h }),
              (e: unknown) => setError(String(e)),
            );
          }}
          onError={setError}
        />
      )}
      <div className="talk__actions">
        <Button tone="green" onClick={next}>
          {heard?.right ? (last ? "Finish practice" : "Next sentence") : "Skip"}
        </Button>
        <Button onClick={() => onBack(false)}>Back to the report</Button>
      </div>
    </section>
  );
}
