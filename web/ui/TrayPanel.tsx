import { useEffect, useRef, useState } from "react";
import type { TrayState } from "../course";
import type { TovaluneShell } from "../shell";

/** The panel's actions, as `tray_action` names them. */
export type TrayAction = "map" | "lesson" | "review" | "talk" | "settings" | "quit" | "close";

export type TrayTone = "idle" | "done" | "todo";

/** The status line under the name: how today's play stands. */
export function trayStatus(state: TrayState | null): { tone: TrayTone; text: string } {
  if (state === null) return { tone: "idle", text: "Loading…" };
  if (state.playedToday)
    return { tone: "done", text: `${state.streak}-day streak, done for today` };
  if (state.streak > 0) {
    return { tone: "todo", text: `${state.streak}-day streak, play today to keep it` };
  }
  return { tone: "idle", text: "No streak yet, play one level" };
}

const shown = (value: string | undefined) => (value === undefined || value === "" ? "…" : value);

/** The stats rows (term, value); a missing value shows "…". */
export function trayRows(state: TrayState | null): [string, string][] {
  const xp =
    state === null
      ? undefined
      : state.xpToday > 0
        ? `${state.xp}  (+${state.xpToday} today)`
        : String(state.xp);
  return [
    ["World", shown(state?.world)],
    ["Next level", shown(state?.level)],
    ["XP", shown(xp)],
    ["Cards due", shown(state === null ? undefined : String(state.due))],
  ];
}

interface ActionSpec {
  action: TrayAction;
  label: string;
  /** The key hint as this desktop writes it, and as aria-keyshortcuts names it. */
  hint?: { text: string; keys: string };
}

const FIRST_GROUP: ActionSpec[] = [
  {
    action: "lesson",
    label: "Play today's level",
    hint: { text: "Ctrl+Alt+L", keys: "Control+Alt+L" },
  },
  { action: "review", label: "Review cards" },
  { action: "talk", label: "Talk now", hint: { text: "Ctrl+Alt+T", keys: "Control+Alt+T" } },
];
const SECOND_GROUP: ActionSpec[] = [
  { action: "settings", label: "Settings…" },
  { action: "quit", label: "Quit Tovalune", hint: { text: "Ctrl+Q", keys: "Control+Q" } },
];

/** The speech bubble of the logo, its tail at the lower left. */
function Logo() {
  return (
    <span className="tray-logo" aria-hidden="true">
      <svg viewBox="0 0 11 11" shapeRendering="crispEdges" focusable="false">
        <rect x="1" y="1" width="9" height="6" />
        <rect x="0" y="2" width="11" height="4" />
        <rect x="2" y="7" width="3" height="1" />
        <rect x="2" y="8" width="2" height="1" />
        <rect x="2" y="9" width="1" height="1" />
      </svg>
    </span>
  );
}

/**
 * The menu-bar panel: asks the main page for the tray state whenever it opens, shows the status,
 * the rows and the quick actions, and reports its height so the native window follows it.
 */
export function TrayPanel({ shell }: { shell: TovaluneShell }) {
  const [state, setState] = useState<TrayState | null>(null);
  const column = useRef<HTMLDivElement>(null);

  const send = (action: TrayAction) => {
    // Errors of the panel's commands are not looked at.
    shell.invoke("tray_action", { action }).catch(() => {});
  };

  useEffect(() => {
    const offState = shell.listen("tray-state", (payload) => setState(payload as TrayState));
    const offOpen = shell.listen("tray-open", () => {
      shell.emit("tray-ask");
      column.current?.focus();
    });
    shell.emit("tray-ask");
    return () => {
      offState();
      offOpen();
    };
  }, [shell]);

  useEffect(() => {
    const el = column.current;
    if (!el) return;
    const report = () => {
      shell.invoke("tray_height", { height: el.offsetHeight }).catch(() => {});
    };
    if (typeof ResizeObserver === "undefined") {
      report();
      return;
    }
    // Observation reports the first size itself.
    const observer = new ResizeObserver(report);
    observer.observe(el);
    return () => observer.disconnect();
  }, [shell]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        send("close");
      } else if (event.ctrlKey && (event.key === "q" || event.key === "Q")) {
        event.preventDefault();
        send("quit");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
    // `send` only closes over `shell`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shell]);

  const status = trayStatus(state);
  const due = state?.due ?? 0;

  const actionButton = ({ action, label, hint }: ActionSpec) => {
    const badge = action === "review" && due > 0;
    return (
      <button
        key={action}
        type="button"
        className="tray-action"
        aria-keyshortcuts={hint?.keys}
        aria-label={badge ? `${label}, ${due} due` : undefined}
        onClick={() => send(action)}
      >
        <span>{label}</span>
        {hint && (
          <span className="tray-hint" aria-hidden="true">
            {hint.text}
          </span>
        )}
        {badge && (
          <span className="tray-hint" data-badge="" aria-hidden="true">
            {due}
          </span>
        )}
      </button>
    );
  };

  return (
    <div className="tray" ref={column} tabIndex={-1} aria-label="Tovalune panel">
      <button type="button" className="tray-head" onClick={() => send("map")}>
        <Logo />
        <span className="tray-name">
          <strong>Tovalune</strong>
          <span className="tray-status" data-tone={status.tone} role="status">
            <i aria-hidden="true" />
            {status.text}
          </span>
        </span>
        <span className="tray-chevron" aria-hidden="true">
          ›
        </span>
      </button>
      <dl className="tray-stats">
        {trayRows(state).map(([term, value]) => (
          <div key={term} className="tray-row">
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <div className="tray-actions">{FIRST_GROUP.map(actionButton)}</div>
      <div className="tray-actions">{SECOND_GROUP.map(actionButton)}</div>
    </div>
  );
}
