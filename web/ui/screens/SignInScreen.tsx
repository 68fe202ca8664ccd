import { useEffect, useRef, useState } from "react";
import type { SignInState } from "../../account";
import { browserSurface, prepareLayers, seasonOf, type Ctx } from "../map";
import { Button } from "../Button";
import { deviceCountryGuess } from "../progress";
import { CrashLine } from "./CrashLine";
import { Medal } from "./Medal";
import "./signin.css";

export const SIGN_IN_TEXTS = {
  line: "Learn to speak English in a pixel world.",
  note: "Sign in with Apple, Google, or your email. Your progress stays in your profile, on any device.",
  signIn: "Sign in",
  inBrowser: "Finish the sign-in in your browser…",
  inWindow: "Finish the sign-in in the window that opened…",
  cancel: "Cancel",
  browser: "No window? Sign in with my browser",
} as const;

/** What the sign-in screen does; the flow's operations in the app. */
export interface SignInActions {
  signIn(): unknown;
  cancel(): void;
  signInWithBrowser(): unknown;
  /** Whether the browser fallback may be offered (desktop outside web page mode). */
  readonly browserAllowed: boolean;
}

export interface SignInScreenProps {
  state: SignInState;
  actions: SignInActions | null;
  /** Draws the map behind the card; off in tests without a canvas. */
  backdrop?: boolean;
}

const BACKDROP_WIDTH = 1920;
const BACKDROP_DELAY_MS = 50;

/** A still picture of the whole world map in the season of the guessed country, faded in. */
function MapBackdrop() {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      const target = canvas.current;
      const ctx = target?.getContext("2d");
      if (!target || !ctx) return;
      const season = seasonOf(deviceCountryGuess(), new Date());
      prepareLayers(season, browserSurface)
        .then((layers) => {
          if (!live) return;
          const ground = layers.ground.canvas as HTMLCanvasElement;
          const upper = layers.upper.canvas as HTMLCanvasElement;
          target.width = BACKDROP_WIDTH;
          target.height = Math.round((BACKDROP_WIDTH * ground.height) / ground.width);
          (ctx as unknown as Ctx).imageSmoothingEnabled = false;
          ctx.drawImage(ground, 0, 0, target.width, target.height);
          ctx.drawImage(upper, 0, 0, target.width, target.height);
          setShown(true);
        })
        .catch((error: unknown) => console.warn("signin: the map picture was not drawn", error));
    }, BACKDROP_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, []);
  return (
    <canvas
      ref={canvas}
      className={`signin__map${shown ? " signin__map--shown" : ""}`}
      aria-hidden="true"
    />
  );
}

/** The sign-in screen: shown while signed out or signing in. */
export function SignInScreen({ state, actions, backdrop = true }: SignInScreenProps) {
  const signingIn = state.status === "signingIn";
  const first = useRef<HTMLButtonElement>(null);
  // The pressed button goes away with the change of form: the focus moves to the new first one.
  const wasSigningIn = useRef(signingIn);
  useEffect(() => {
    if (wasSigningIn.current !== signingIn) first.current?.focus();
    wasSigningIn.current = signingIn;
  }, [signingIn]);
  const offerBrowser = signingIn && !state.inBrowser && actions?.browserAllowed === true;
  return (
    <section className="signin" data-screen="signin" aria-labelledby="signin-title">
      {backdrop && <MapBackdrop />}
      <div className="signin__card">
        <Medal size={72} />
        <h1 className="signin__title" id="signin-title">
          Tovalune
        </h1>
        <p className="signin__line">{SIGN_IN_TEXTS.line}</p>
        <p className="signin__note">{SIGN_IN_TEXTS.note}</p>
        {!signingIn ? (
          <Button tone="green" ref={first} onClick={() => void actions?.signIn()}>
            {SIGN_IN_TEXTS.signIn}
          </Button>
        ) : (
          <>
            <p className="signin__wait" role="status">
              {state.inBrowser ? SIGN_IN_TEXTS.inBrowser : SIGN_IN_TEXTS.inWindow}
            </p>
            <div className="signin__actions">
              <Button tone="violet" ref={first} onClick={() => actions?.cancel()}>
                {SIGN_IN_TEXTS.cancel}
              </Button>
              {offerBrowser && (
                <button
                  type="button"
                  className="signin__browser"
                  onClick={() => void actions?.signInWithBrowser()}
                >
                  {SIGN_IN_TEXTS.browser}
                </button>
              )}
            </div>
          </>
        )}
        {state.error !== "" && (
          <p className="signin__error" role="alert">
            {state.error}
          </p>
        )}
      </div>
      <CrashLine />
    </section>
  );
}
