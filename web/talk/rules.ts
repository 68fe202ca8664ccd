/** The talk's fixed numbers and the small pure rules the loop and the screen share. */
import type { CoachCorrection, CoachLearner, CoachReport } from "../api";
import { normaliseAnswer, tutorCharacter, type TalkTopic } from "../course";

export const TALK_RULES = {
  answersToClear: 3,
  reportXp: 30,
  ticketXp: 10,
  practiceXp: 5,
  practicePass: 0.8,
  lowSeconds: 30,
  micFailuresBeforeWriting: 3,
} as const;

export const DEFAULT_TUTOR = "Ava";

/** The level the coach hears: the topic's own, else B1. */
export function coachLevel(topic: Pick<TalkTopic, "level">): string {
  return topic.level ?? "B1";
}

/** The tutor's name: the character playing it, else the partner, else the desk's seller, else Ava. */
export function tutorName(topic: TalkTopic): string {
  const character = tutorCharacter(topic);
  if (character) return character.name;
  if (topic.partner) return topic.partner;
  if (topic.desk) return topic.desk.kind === "port" ? "Old Tom" : "Dana";
  return DEFAULT_TUTOR;
}

/** The clock's length in seconds: the topic's minutes held to 5..10, 5 when absent or not positive. */
export function clockSeconds(minutes: number | undefined): number {
  const m = typeof minutes === "number" && Number.isFinite(minutes) && minutes > 0 ? minutes : 5;
  return Math.min(10, Math.max(5, m)) * 60;
}

/** "4:05" for a number of seconds left. */
export function clockText(secondsLeft: number): string {
  const s = Math.max(0, Math.ceil(secondsLeft));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

/** Stars of a level talk from its rewrites in error: none 3, one or two 2, more 1. */
export function talkStars(report: Pick<CoachReport, "rewrites">): number {
  const wrong = report.rewrites.filter((r) => !r.ok).length;
  return wrong === 0 ? 3 : wrong <= 2 ? 2 : 1;
}

/** The report used when the coach could not write one. */
export function fallbackReport(
  learnerTexts: readonly string[],
  corrections: readonly CoachCorrection[],
): CoachReport {
  const first = corrections[0];
  return {
    headline: "",
    strengths: [],
    patterns: first
      ? [
          {
            name: "Corrections from this talk",
            rule: first.why,
            examples: corrections.slice(0, 3).map((c) => ({ said: c.said, better: c.better })),
          },
        ]
      : [],
    rewrites: learnerTexts.map((text) => ({ said: text, natural: text, ok: true })),
    phrases: [],
    vocabulary: [],
  };
}

/** The sentences the practice drills: every rewrite in error, else the report's phrases. */
export function practiceSentences(report: CoachReport): string[] {
  const wrong = report.rewrites.filter((r) => !r.ok).map((r) => r.natural);
  return wrong.length > 0 ? wrong : [...report.phrases];
}

/** The number of words the learner said, over all rewrites. */
export function wordsSaid(report: Pick<CoachReport, "rewrites">): number {
  return report.rewrites.reduce((n, r) => n + normaliseAnswer(r.said).length, 0);
}

/** The learner object of the coach body from the user's name and the profile. */
export function learnerOf(
  profile: { country: string; age: "child" | "adult"; gender: "woman" | "man" },
  userName?: string | null,
): CoachLearner {
  const learner: CoachLearner = {
    country: profile.country,
    age: profile.age,
    gender: profile.gender,
  };
  const first = (userName ?? "").trim().split(/\s+/)[0] ?? "";
  const name = first.replace(/[^\p{L}'\u2019-]/gu, "").slice(0, 24);
  if (/^\p{L}/u.test(name)) learner.name = name;
  return learner;
}
