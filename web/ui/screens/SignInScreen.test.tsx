// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AppShell } from "../AppShell";
import { SignInProvider, useSignIn } from "../signIn";
import { fakeSignIn } from "../test-sign-in";
import { SIGN_IN_TEXTS, SignInScreen } from "./SignInScreen";

afterEach(cleanup);

function Connected({ control }: { control: ReturnType<typeof fakeSignIn>["control"] }) {
  const state = useSignIn();
  return <SignInScreen state={state} actions={control} backdrop={false} />;
}

describe("SignInScreen", () => {
  it("offers Sign in and shows the last failure", () => {
    const { control } = fakeSignIn({ error: "The sign-in failed: access_denied" });
    render(
      <SignInProvider signIn={control}>
        <Connected control={control} />
      </SignInProvider>,
    );
    expect(screen.getByRole("heading", { name: "Tovalune" })).toBeTruthy();
    expect(screen.getByText(SIGN_IN_TEXTS.note)).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("The sign-in failed: access_denied");
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(control.signIn).toHaveBeenCalledTimes(1);
  });

  it("while the window is open: its wording, Cancel, the browser fallback, and the focus on Cancel", () => {
    const { control, set } = fakeSignIn();
    render(
      <SignInProvider signIn={control}>
        <Connected control={control} />
      </SignInProvider>,
    );
    screen.getByRole("button", { name: "Sign in" }).focus();
    set({ status: "signingIn" });
    expect(screen.getByRole("status").textContent).toBe(SIGN_IN_TEXTS.inWindow);
    expect(screen.queryByRole("button", { name: "Sign in" })).toBeNull();
    const cancel = screen.getByRole("button", { name: "Cancel" });
    expect(document.activeElement).toBe(cancel);
    fireEvent.click(cancel);
    expect(control.cancel).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: SIGN_IN_TEXTS.browser }));
    expect(control.signInWithBrowser).toHaveBeenCalledTimes(1);
    set({ status: "signedOut" });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Sign in" }));
  });

  it.each([
    ["in the browser", { inBrowser: true }, true, SIGN_IN_TEXTS.inBrowser],
    ["where the fallback is not allowed", { inBrowser: false }, false, SIGN_IN_TEXTS.inWindow],
  ])("does not offer the browser %s", (_what, state, allowed, wording) => {
    const { control } = fakeSignIn({ status: "signingIn", ...state }, allowed);
    render(<SignInScreen state={control.getState()} actions={control} backdrop={false} />);
    expect(screen.getByRole("status").textContent).toBe(wording);
    expect(screen.queryByRole("button", { name: SIGN_IN_TEXTS.browser })).toBeNull();
  });
});

describe("AppShell and the sign-in state", () => {
  it.each([
    ["loading", "Tovalune", null],
    ["signedOut", null, "signin"],
    ["signingIn", null, "signin"],
  ] as const)("%s shows the right screen", (status, loadingLabel, screenName) => {
    const { control } = fakeSignIn({ status });
    const { container } = render(
      <SignInProvider signIn={control}>
        <AppShell signIn={control.getState()} />
      </SignInProvider>,
    );
    if (screenName) expect(container.querySelector(`[data-screen="${screenName}"]`)).toBeTruthy();
    else expect(container.querySelector('[data-screen="signin"]')).toBeNull();
    if (loadingLabel) expect(screen.getByRole("status").textContent).toContain(loadingLabel);
  });
});
