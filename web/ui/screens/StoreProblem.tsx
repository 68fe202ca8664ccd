/**
 * When the learner's store can not be opened or read (a damaged, truncated or foreign file, a
 * folder that refuses writes), the app says so instead of showing an empty map that looks like
 * lost progress. The file is never touched unless the learner asks for a new one, and then it is
 * only moved aside beside the new one, never deleted.
 */

import { useEffect, useRef, useState, type ReactNode } from "react";
import type { Ndb } from "../../db";
import { Button } from "../Button";
import type { TovaluneShell } from "../../shell";
import { LoadingCard } from "../LoadingCard";
import "./StoreProblem.css";

/** The text of a failure, as the store or the shell worded it. */
function reasonOf(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  return text.trim() === "" ? "no reason was given" : text;
}

/** The name the damaged database is moved to: its own name, "-unread-" and the time, UTC. */
export function asideName(name: string, now: Date): string {
  const stamp = now
    .toISOString()
    .replace(/\.\d+Z$/, "Z")
    .replace(/[-:]/g, "");
  return `${name}-unread-${stamp}`;
}

export interface StoreProblemScreenProps {
  /** Why the store could not be read. */
  reason: string;
  /** The database's name (its file is "ndb-" + name + ".db"). */
  dbName: string;
  /** The shell's bridge; without it (a web page) the file can not be moved aside from here. */
  shell: Pick<TovaluneShell, "invoke"> | null;
  /** Closes the store's failed connection before its file is moved. */
  closeStore: () => Promise<void>;
  /** Starts the app again (a page reload). */
  restart: () => void;
  now?: () => Date;
}

export function StoreProblemScreen({
  reason,
  dbName,
  shell,
  closeStore,
  restart,
  now = () => new Date(),
}: StoreProblemScreenProps) {
  const heading = useRef<HTMLHeadingElement>(null);
  const [moving, setMoving] = useState(false);
  const [moveError, setMoveError] = useState<string | null>(null);
  useEffect(() => heading.current?.focus(), []);

  const startNew = async () => {
    if (!shell) return;
    setMoving(true);
    setMoveError(null);
    const aside = asideName(dbName, now());
    try {
      await closeStore();
      const moved = await shell.invoke("ndb_adopt", { from: dbName, to: aside });
      if (moved !== true) {
        setMoveError(
          "There is no progress file to move aside, so a new one would fail the same way.",
        );
        return;
      }
      restart();
    } catch (error) {
      setMoveError(`The file could not be moved aside: ${reasonOf(error)}`);
    } finally {
      setMoving(false);
    }
  };

  return (
    <main className="placeholder store-problem" data-screen="store-problem">
      <div className="placeholder__card store-problem__card">
        <h1
          ref={heading}
          tabIndex={-1}
          className="placeholder__title store-problem__title"
          id="store-problem-title"
        >
          Tovalune can not read your progress on this computer
        </h1>
        <p className="store-problem__reason" role="alert">
          <span className="store-problem__label">Reason: </span>
          <span data-reason>{reason}</span>
        </p>
        <p className="store-problem__note">
          Your progress file has been left exactly as it is. Nothing was deleted.
        </p>
        {shell ? (
          <p className="store-problem__note">
            You can start again with a new, empty file. The old one is then moved aside next to it,
            with &ldquo;unread&rdquo; and the time in its name, so that it can still be rescued.
          </p>
        ) : null}
        {moveError ? (
          <p className="store-problem__error" role="alert">
            {moveError}
          </p>
        ) : null}
        <div className="placeholder__actions">
          {shell ? (
            <Button tone="green" onClick={() => void startNew()} disabled={moving}>
              Start with a new file
            </Button>
          ) : null}
          <Button onClick={restart} disabled={moving}>
            Try again
          </Button>
        </div>
      </div>
    </main>
  );
}

export interface StoreGateProps {
  db: Pick<Ndb, "name" | "ready" | "close">;
  shell: Pick<TovaluneShell, "invoke"> | null;
  restart?: () => void;
  children: ReactNode;
}

type GateState = { kind: "checking" } | { kind: "ready" } | { kind: "failed"; reason: string };

/** Shows its children once the store has opened, and the problem screen when it can not. */
export function StoreGate({
  db,
  shell,
  restart = () => window.location.reload(),
  children,
}: StoreGateProps) {
  const [state, setState] = useState<GateState>({ kind: "checking" });
  useEffect(() => {
    let current = true;
    db.ready().then(
      () => current && setState({ kind: "ready" }),
      (error: unknown) => current && setState({ kind: "failed", reason: reasonOf(error) }),
    );
    return () => {
      current = false;
    };
  }, [db]);
  if (state.kind === "checking") return <LoadingCard label="Tovalune" />;
  if (state.kind === "failed") {
    return (
      <StoreProblemScreen
        reason={state.reason}
        dbName={db.name}
        shell={shell}
        closeStore={() => db.close()}
        restart={restart}
      />
    );
  }
  return <>{children}</>;
}
