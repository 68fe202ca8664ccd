import { useId, useState } from "react";
import { DELETE_FAILED, SIGNED_IN_AT_KEY, signedInLine, type AccountUser } from "../../account";
import { PROVIDER_KEY } from "../../db";
import { nativeShell, type TovaluneShell } from "../../shell";
import { Button } from "../Button";
import { appConfig } from "../../shell";
import { Sheet } from "../Sheet";
import { useSignIn, useSignInControl } from "../signIn";
import "./account.css";

export const CONFIRM_WORD = "DELETE";

/** What the account section asks of the sign-in. */
export interface AccountActions {
  signOut(): Promise<void>;
  deleteAccount(): Promise<void>;
}

/** The typed confirmation matches once trimmed and upper-cased. */
export function confirmationMatches(typed: string): boolean {
  return typed.trim().toUpperCase() === CONFIRM_WORD;
}

function readKey(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** The avatar in a 56 by 56 circle, or the first letter of the name when there is none. */
function Avatar({ user }: { user: AccountUser }) {
  const [failed, setFailed] = useState(false);
  if (user.avatarUrl && !failed) {
    return (
      <img
        className="account__avatar"
        src={user.avatarUrl}
        alt=""
        width={56}
        height={56}
        referrerPolicy="no-referrer"
        onError={() => setFailed(true)}
      />
    );
  }
  // Of the learner's own name or e-mail; "Signed in" is no name to take a letter from.
  const letter = [...(user.name || user.email || "")][0]?.toUpperCase() ?? "?";
  return (
    <span className="account__avatar account__avatar--letter" aria-hidden="true">
      {letter}
    </span>
  );
}

function Padlock() {
  return (
    <svg width="12" height="14" viewBox="0 0 6 7" shapeRendering="crispEdges" aria-hidden="true">
      <rect x="1" y="0" width="4" height="1" fill="currentColor" />
      <rect x="1" y="1" width="1" height="2" fill="currentColor" />
      <rect x="4" y="1" width="1" height="2" fill="currentColor" />
      <rect x="0" y="3" width="6" height="4" fill="currentColor" />
    </svg>
  );
}

export function SignOutSheet({
  actions,
  onClose,
}: {
  actions: AccountActions;
  onClose: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const signOut = () => {
    setBusy(true);
    // The section goes away with the signed-in state; nothing to do after.
    void actions.signOut().finally(() => setBusy(false));
  };
  return (
    <Sheet title="Sign out" fit locked={busy} onClose={busy ? undefined : onClose}>
      <p>Do you want to sign out on this device?</p>
      <p className="house__note">
        Your stars and your words stay in your account. Sign in again to go on.
      </p>
      <div className="account__buttons">
        <Button tone="violet" disabled={busy} onClick={onClose}>
          Stay
        </Button>
        <Button tone="amber" disabled={busy} onClick={signOut}>
          {busy ? "Signing out…" : "Sign out"}
        </Button>
      </div>
    </Sheet>
  );
}

export function DeleteAccountSheet({
  actions,
  onClose,
}: {
  actions: AccountActions;
  onClose: () => void;
}) {
  const fieldId = useId();
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const remove = () => {
    setBusy(true);
    setFailed(false);
    // Success reloads the page; a failure brings the buttons back with the text.
    actions.deleteAccount().then(
      () => undefined,
      () => {
        setBusy(false);
        setFailed(true);
      },
    );
  };
  return (
    <Sheet title="Delete my account" fit locked={busy} onClose={busy ? undefined : onClose}>
      <p>This removes your account and everything in it, on all your devices:</p>
      <ul className="account__list">
        <li>your stars, your badges and your level</li>
        <li>your words to review and your talks</li>
        <li>your character and your house</li>
      </ul>
      <p className="account__warning">You can not get it back.</p>
      <label className="account__confirm" htmlFor={fieldId}>
        Type {CONFIRM_WORD} to confirm
      </label>
      <input
        id={fieldId}
        className="account__field"
        value={typed}
        disabled={busy}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="characters"
        spellCheck={false}
        onChange={(e) => setTyped(e.target.value)}
      />
      {failed && (
        <p className="account__failed" role="alert">
          {DELETE_FAILED}
        </p>
      )}
      <div className="account__buttons">
        <Button tone="violet" disabled={busy} onClick={onClose}>
          Keep my account
        </Button>
        <Button tone="red" disabled={busy || !confirmationMatches(typed)} onClick={remove}>
          {busy ? "Deleting…" : "Delete forever"}
        </Button>
      </div>
    </Sheet>
  );
}

export interface AccountSectionProps {
  /** Web page mode: "Manage my account" is a link; the build's configuration by default. */
  web?: boolean;
  accountUrl?: string;
  shell?: TovaluneShell | null;
  actions?: AccountActions | null;
  /** The time of the last interactive sign-in and the stored provider; local storage by default. */
  signedInAt?: string | null;
  storedProvider?: string | null;
}

/** "Your account": who is signed in, the site, signing out and deleting; only while signed in. */
export function AccountSection(props: AccountSectionProps) {
  const state = useSignIn();
  const control = useSignInControl();
  const [sheet, setSheet] = useState<"signOut" | "delete" | null>(null);
  const user = state.status === "signedIn" ? state.user : null;
  if (!user) return null;
  const config = appConfig();
  const web = props.web ?? config.web;
  const accountUrl = props.accountUrl ?? config.accountUrl;
  const actions = props.actions !== undefined ? props.actions : control;
  const signedInAt = props.signedInAt !== undefined ? props.signedInAt : readKey(SIGNED_IN_AT_KEY);
  const provider =
    user.provider ??
    (props.storedProvider !== undefined ? props.storedProvider : readKey(PROVIDER_KEY));
  const name = user.name || user.email || "Signed in";
  const line = signedInLine(signedInAt, provider);
  const openSite = () => {
    try {
      const shell = props.shell !== undefined ? props.shell : nativeShell();
      if (!shell) throw new Error("no shell");
      shell.openUrl(accountUrl);
    } catch (error) {
      console.warn("account: the site did not open", error);
    }
  };
  return (
    <section className="house__column account" aria-labelledby="house-account">
      <h2 id="house-account">Your account</h2>
      <div className="account__who">
        <Avatar user={user} />
        <div>
          <p className="account__name">
            <strong>{name}</strong>
          </p>
          {user.name && user.email && <p className="account__email">{user.email}</p>}
        </div>
      </div>
      {line !== "" && <p className="account__line">{line}</p>}
      <div className="account__buttons">
        {accountUrl !== "" &&
          (web ? (
            <a className="px-button px-button--violet" href={accountUrl}>
              Manage my account
            </a>
          ) : (
            <Button tone="violet" onClick={openSite}>
              Manage my account
            </Button>
          ))}
        <Button tone="amber" disabled={!actions} onClick={() => setSheet("signOut")}>
          Sign out
        </Button>
      </div>
      <button
        type="button"
        className="account__delete"
        disabled={!actions}
        onClick={() => setSheet("delete")}
      >
        <Padlock /> Delete my account
      </button>
      {actions && sheet === "signOut" && (
        <SignOutSheet actions={actions} onClose={() => setSheet(null)} />
      )}
      {actions && sheet === "delete" && (
        <DeleteAccountSheet actions={actions} onClose={() => setSheet(null)} />
      )}
    </section>
  );
}
