// The page's sign-in for the views: the flow's object in a context and its state as a hook.

import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";
import { firstSignInState, type SignIn, type SignInState } from "../account";

/** What the views use of the page's sign-in. */
export type SignInControl = Pick<
  SignIn,
  | "getState"
  | "subscribe"
  | "signIn"
  | "signInWithBrowser"
  | "cancel"
  | "signOut"
  | "deleteAccount"
  | "browserAllowed"
>;

const SignInContext = createContext<SignInControl | null>(null);

/** Without a sign-in object (sign-in off, tests of other screens) the state is "off". */
export const OFF_STATE: SignInState = Object.freeze(firstSignInState("off"));
const noSubscription = () => () => undefined;
const offState = () => OFF_STATE;

export function SignInProvider({
  signIn,
  children,
}: {
  signIn: SignInControl;
  children?: ReactNode;
}) {
  return <SignInContext.Provider value={signIn}>{children}</SignInContext.Provider>;
}

/** The sign-in object for its operations (sign in, sign out, delete), or null. */
export function useSignInControl(): SignInControl | null {
  return useContext(SignInContext);
}

/** The current SignInState; the view is drawn again on each change. */
export function useSignIn(): SignInState {
  const signIn = useContext(SignInContext);
  return useSyncExternalStore(
    signIn ? signIn.subscribe : noSubscription,
    signIn ? signIn.getState : offState,
  );
}
