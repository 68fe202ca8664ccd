// Test support: a sign-in whose state a test sets and whose operations are spies.

import { act } from "@testing-library/react";
import { vi } from "vitest";
import type { SignInState } from "../account";
import type { SignInControl } from "./signIn";

export function fakeSignIn(first: Partial<SignInState> = {}, browserAllowed = true) {
  let state: SignInState = {
    status: "signedOut",
    user: null,
    error: "",
    inBrowser: false,
    ...first,
  };
  const listeners = new Set<() => void>();
  const control = {
    getState: () => state,
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    signIn: vi.fn(async () => undefined),
    signInWithBrowser: vi.fn(async () => undefined),
    cancel: vi.fn(),
    signOut: vi.fn(async () => undefined),
    deleteAccount: vi.fn(async () => undefined),
    browserAllowed,
  } satisfies SignInControl;
  /** Changes the state inside act, as the flow would. */
  const set = (change: Partial<SignInState>) =>
    act(() => {
      state = { ...state, ...change };
      for (const l of listeners) l();
    });
  return { control, set };
}
