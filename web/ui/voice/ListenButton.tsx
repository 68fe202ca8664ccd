import { useState, type ReactNode } from "react";
import { voiceErrorText } from "../../api";
import { playSpeech, type SpeechService } from "../../speech";
import { Button, type Tone } from "../Button";
import "./listen.css";

export type ListenState = "idle" | "loading" | "playing";

export interface ListenButtonProps {
  text: string;
  voice?: string;
  style?: string;
  /** The screen's error line: null clears it, a text shows a failure. */
  onError: (text: string | null) => void;
  label?: ReactNode;
  /** The accessible name, where the visible label alone does not say what is played. */
  ariaLabel?: string;
  tone?: Tone;
  disabled?: boolean;
  /** The service to play with (the application's by default). */
  speech?: Pick<SpeechService, "playSpeech">;
}

/** A button that says a text: idle, loading (a spinner) and playing from the first sound. */
export function ListenButton({
  text,
  voice,
  style,
  onError,
  label = "Listen",
  ariaLabel,
  tone = "violet",
  disabled,
  speech,
}: ListenButtonProps) {
  const [state, setState] = useState<ListenState>("idle");

  const press = () => {
    if (state !== "idle") return;
    setState("loading");
    onError(null);
    const play = speech ? speech.playSpeech : playSpeech;
    play(text, () => setState("playing"), voice, style).then(
      () => setState("idle"),
      (error: unknown) => {
        setState("idle");
        onError(voiceErrorText(error));
      },
    );
  };

  return (
    <Button
      tone={tone}
      className="listen-button"
      data-state={state}
      aria-label={ariaLabel}
      aria-busy={state === "loading"}
      disabled={disabled}
      onClick={press}
    >
      {state === "loading" ? <span className="listen-button__spinner" aria-hidden="true" /> : null}
      {label}
    </Button>
  );
}
