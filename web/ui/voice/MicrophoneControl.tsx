import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { voiceErrorText } from "../../api/errors";
import {
  isSpeaking,
  openMicrophone,
  resumeMicrophones,
  stopSpeech,
  transcribe,
  VoiceDetector,
  type Clip,
  type ConsentStore,
  type OpenMicrophone,
  METER_BARS,
  METER_POLL_MS,
  QUIET_LEVEL,
  QUIET_WARNING_MS,
  RECENT_ENABLE_MS,
  SHORT_PRESS_MS,
} from "../../speech";
import { ConsentSheet } from "./ConsentSheet";
import { useVoiceConsent } from "./useVoiceConsent";
import "./microphone.css";

export type MicState = "ready" | "starting" | "recording" | "sending";

export const NOT_HEARD = "I did not hear you. Try again, nearer to the microphone.";
const QUIET_TOUCH =
  "No sound comes from the microphone. Check that Tovalune can use it, in Settings.";
const QUIET_DESKTOP =
  "No sound comes from the microphone. Check the input in System Settings, Sound.";

export interface MicrophoneControlProps {
  disabled?: boolean;
  waitLabel?: string;
  onText: (text: string) => void;
  /** A message to show, or "" to clear it. */
  onError: (text: string) => void;
  onState?: (state: MicState) => void;
  /** Where the voice consent is kept. */
  consentStore?: ConsentStore;
  /** Phones and tablets: open per recording, touch rules. */
  touch?: boolean;
  /** The transcription (the application API's by default). */
  transcriber?: (clip: Clip) => Promise<string>;
  /** Opens a microphone (Web Audio by default). */
  open?: () => Promise<OpenMicrophone>;
}

function isTouchDevice(): boolean {
  return typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches;
}

function fromTextField(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLElement &&
    (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName))
  );
}

function clockText(ms: number): string {
  const s = Math.floor(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

/** One button that records a spoken answer, sends it for transcription and hands over the text. */
export function MicrophoneControl({
  disabled = false,
  waitLabel = "Wait for the tutor…",
  onText,
  onError,
  onState,
  consentStore,
  touch = isTouchDevice(),
  transcriber = transcribe,
  open = openMicrophone,
}: MicrophoneControlProps) {
  const consent = useVoiceConsent(consentStore);
  const [state, setStateValue] = useState<MicState>("ready");
  const [sheet, setSheet] = useState(false);
  const [levels, setLevels] = useState<number[]>([]);
  const [elapsed, setElapsed] = useState(0);
  const [handsFree, setHandsFree] = useState(false);

  const r = useRef({
    state: "ready" as MicState,
    mic: null as Promise<OpenMicrophone> | null,
    stopAsked: false,
    space: false,
    touchHeld: false,
    pressAt: 0,
    enabledAt: Date.now(),
    detector: null as VoiceDetector | null,
    startedAt: 0,
    poll: 0,
    mounted: true,
  });
  const props = useRef({ onText, onError, onState, transcriber, open, touch, disabled, consent });
  useEffect(() => {
    props.current = { onText, onError, onState, transcriber, open, touch, disabled, consent };
  });

  const setState = useCallback((next: MicState) => {
    r.current.state = next;
    if (!r.current.mounted) return;
    setStateValue(next);
    props.current.onState?.(next);
  }, []);

  const obtain = useCallback((): Promise<OpenMicrophone> => {
    const ref = r.current;
    if (!ref.mic) {
      ref.mic = props.current.open();
      // A failed opening is forgotten so the next start tries again.
      ref.mic.catch(() => {
        ref.mic = null;
      });
    }
    return ref.mic;
  }, []);

  const closeMic = useCallback(() => {
    const ref = r.current;
    const mic = ref.mic;
    ref.mic = null;
    void mic?.then((m) => m.close()).catch(() => undefined);
  }, []);

  const stopPolling = () => {
    window.clearInterval(r.current.poll);
    r.current.poll = 0;
  };

  const stopAndSend = useCallback(async () => {
    const ref = r.current;
    if (ref.state === "starting") {
      ref.stopAsked = true;
      return;
    }
    if (ref.state !== "recording" || !ref.mic) return;
    stopPolling();
    setState("sending");
    setHandsFree(false);
    const mic = await ref.mic;
    const clip = mic.stop();
    if (props.current.touch) closeMic();
    try {
      const text = await props.current.transcriber(clip);
      if (!ref.mounted) return;
      if (text !== "") props.current.onText(text);
      else props.current.onError(NOT_HEARD);
    } catch (error) {
      if (ref.mounted) props.current.onError(voiceErrorText(error));
    }
    setState("ready");
  }, [closeMic, setState]);

  const poll = useCallback(
    (mic: OpenMicrophone) => {
      const ref = r.current;
      const now = Date.now();
      const level = mic.level;
      setLevels((old) => [...old, level].slice(-METER_BARS));
      setElapsed(now - ref.startedAt);
      if (ref.detector?.poll(level, now, ref.space || ref.touchHeld)) void stopAndSend();
    },
    [stopAndSend],
  );

  const start = useCallback(async () => {
    const ref = r.current;
    if (ref.state !== "ready" || props.current.disabled) return;
    if (props.current.consent !== true) {
      setSheet(true);
      return;
    }
    const dropPreRoll = isSpeaking() || Date.now() - ref.enabledAt < RECENT_ENABLE_MS;
    stopSpeech();
    props.current.onError("");
    setLevels([]);
    setElapsed(0);
    ref.stopAsked = false;
    setState("starting");
    let mic: OpenMicrophone;
    try {
      mic = await obtain();
      mic.start(dropPreRoll);
    } catch (error) {
      if (ref.mounted) props.current.onError(voiceErrorText(error));
      setState("ready");
      return;
    }
    if (!ref.mounted) return;
    ref.startedAt = Date.now();
    ref.detector = new VoiceDetector(ref.startedAt);
    setState("recording");
    ref.poll = window.setInterval(() => poll(mic), METER_POLL_MS);
    if (ref.stopAsked) void stopAndSend();
  }, [obtain, poll, setState, stopAndSend]);

  const discard = useCallback(async () => {
    const ref = r.current;
    if (ref.state !== "recording" || !ref.mic) return;
    stopPolling();
    (await ref.mic).stop();
    if (props.current.touch) closeMic();
    props.current.onError("");
    setHandsFree(false);
    setState("ready");
  }, [closeMic, setState]);

  // Becoming enabled: note the time (the pre-roll may hold the tutor), start if Space is held.
  useEffect(() => {
    if (disabled) return;
    r.current.enabledAt = Date.now();
    if (r.current.space) void start();
  }, [disabled, start]);

  // Desktop: the microphone is opened ahead, so that recording starts at once.
  useEffect(() => {
    if (disabled || touch || consent !== true) return;
    void obtain().catch(() => undefined);
  }, [disabled, touch, consent, obtain]);

  useEffect(() => {
    const ref = r.current;
    ref.mounted = true;
    return () => {
      ref.mounted = false;
      stopPolling();
      closeMic();
    };
  }, [closeMic]);

  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.code !== "Space" && e.key !== " ") return;
      if (fromTextField(e.target)) return;
      e.preventDefault();
      if (e.repeat) return;
      r.current.space = true;
      if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
      resumeMicrophones();
      stopSpeech();
      void start();
    };
    const up = (e: KeyboardEvent) => {
      if (e.code !== "Space" && e.key !== " ") return;
      if (fromTextField(e.target)) return;
      e.preventDefault();
      r.current.space = false;
      void stopAndSend();
    };
    document.addEventListener("keydown", down);
    document.addEventListener("keyup", up);
    return () => {
      document.removeEventListener("keydown", down);
      document.removeEventListener("keyup", up);
    };
  }, [start, stopAndSend]);

  const lastPointer = useRef("mouse");
  const onPointerDown = (e: PointerEvent<HTMLButtonElement>) => {
    lastPointer.current = e.pointerType;
    if (e.pointerType !== "touch") return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const ref = r.current;
    if (ref.state === "recording") {
      void stopAndSend();
      return;
    }
    ref.pressAt = Date.now();
    ref.touchHeld = true;
    resumeMicrophones();
    navigator.vibrate?.(15);
    stopSpeech();
    void start();
  };
  const onPointerUp = (e: PointerEvent<HTMLButtonElement>) => {
    if (e.pointerType !== "touch") return;
    const ref = r.current;
    if (!ref.touchHeld) return;
    ref.touchHeld = false;
    if (ref.state !== "recording" && ref.state !== "starting") return;
    const short = Date.now() - ref.pressAt < SHORT_PRESS_MS;
    if (short || !ref.detector?.heard) setHandsFree(true);
    else void stopAndSend();
  };
  const onClick = () => {
    if (lastPointer.current === "touch") return;
    resumeMicrophones();
    if (r.current.state === "recording") void stopAndSend();
    else void start();
  };

  const recording = state === "recording";
  const shown = [...new Array<number>(Math.max(0, METER_BARS - levels.length)).fill(0), ...levels];
  const quiet = recording && elapsed > QUIET_WARNING_MS && shown.every((l) => l < QUIET_LEVEL);
  const texts = controlTexts(state, touch, handsFree);

  return (
    <div className="mic" data-state={state} data-disabled={disabled ? "" : undefined}>
      <button
        type="button"
        className="mic__button"
        aria-label={recording ? "Stop and send" : "Start talking"}
        disabled={disabled || state === "starting" || state === "sending"}
        onPointerDown={onPointerDown}
        onPointerUp={onPointerUp}
        onClick={onClick}
        onKeyDown={(e) => {
          if (e.key === " ") e.preventDefault();
        }}
      >
        <span className="mic__icon" aria-hidden="true" />
        <span className="mic__label">{disabled ? waitLabel : texts.button}</span>
        {recording && <span className="mic__stop">Stop</span>}
      </button>
      <p className="mic__status">
        {disabled ? (
          waitLabel
        ) : state === "ready" && !touch ? (
          <>
            Hold <kbd className="keycap">Space</kbd> to talk, or click the microphone
          </>
        ) : (
          texts.status
        )}
      </p>
      {recording && (
        <div className="mic__meter" aria-hidden="true">
          {shown.map((level, i) => (
            <span
              key={i}
              className="mic__bar"
              data-lit={level >= QUIET_LEVEL ? "" : undefined}
              style={{ height: `${Math.max(8, Math.round(level * 100))}%` }}
            />
          ))}
          <span className="mic__clock">{clockText(elapsed)}</span>
        </div>
      )}
      {recording && (
        <button type="button" className="mic__discard" onClick={() => void discard()}>
          Throw this recording away
        </button>
      )}
      {quiet && (
        <p className="mic__quiet" role="alert">
          {touch ? QUIET_TOUCH : QUIET_DESKTOP}
        </p>
      )}
      {!disabled && state === "ready" && (
        <p className="mic__hint">
          {touch ? "Tap once and talk, or hold and release." : "Or hold the Space key and talk."}
        </p>
      )}
      {sheet && <ConsentSheet store={consentStore} onClose={() => setSheet(false)} />}
    </div>
  );
}

/** The button text and status line of each state. */
export function controlTexts(
  state: MicState,
  touch: boolean,
  handsFree: boolean,
): { button: string; status: string } {
  switch (state) {
    case "ready":
      return touch
        ? { button: "Hold to talk", status: "Hold to talk" }
        : { button: "Click to talk", status: "Hold Space to talk, or click the microphone" };
    case "starting":
      return { button: "Opening the microphone…", status: "Opening the microphone…" };
    case "recording":
      if (!touch)
        return {
          button: "Stop and send",
          status: "Recording. Release Space, or click Stop, to send",
        };
      return handsFree
        ? { button: "Listening… talk now", status: "Listening… talk now" }
        : { button: "Release to send", status: "Release to send" };
    case "sending":
      return { button: "Sending your audio…", status: "Sending your audio…" };
  }
}
