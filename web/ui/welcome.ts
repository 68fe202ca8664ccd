/** The first-run sheets: when they show, in which order, and what finishing stores. */
import { consentAnswered } from "../speech";

export const WELCOME_ID = "welcome";
/** The first-run sheets count as done only at this version. */
export const WELCOME_VERSION = 2;

export type WelcomeStep = "voice" | "country" | "character";

export function welcomeDone(doc: Record<string, unknown> | null | undefined): boolean {
  return doc?.done === true && doc.version === WELCOME_VERSION;
}

/** The step to start on: the voice only when no answer is stored at the current consent version. */
export function firstWelcomeStep(consent: Record<string, unknown> | null | undefined): WelcomeStep {
  return consentAnswered(consent) ? "country" : "voice";
}

/** The step after `step`, or null when the sheets are done. */
export function nextWelcomeStep(step: WelcomeStep): WelcomeStep | null {
  return step === "voice" ? "country" : step === "country" ? "character" : null;
}

export function welcomeDoc(now: Date): Record<string, unknown> & { _id: string } {
  return { _id: WELCOME_ID, done: true, version: WELCOME_VERSION, at: now.toISOString() };
}
