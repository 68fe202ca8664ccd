// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DELETE_FAILED, type AccountUser } from "../../account";
import { SignInProvider } from "../signIn";
import { fakeShell } from "../test-shell";
import { fakeSignIn } from "../test-sign-in";
import { AccountSection, confirmationMatches, type AccountSectionProps } from "./AccountSection";

afterEach(cleanup);

function show(user: AccountUser | null, props: AccountSectionProps = {}) {
  const made = fakeSignIn({ status: user ? "signedIn" : "signedOut", user });
  const view = render(
    <SignInProvider signIn={made.control}>
      <AccountSection web={false} accountUrl="https://account.test" signedInAt={null} {...props} />
    </SignInProvider>,
  );
  return { ...made, ...view };
}

const ana: AccountUser = { id: "u1", name: "ana", email: "ana@test", provider: "google" };

describe("AccountSection", () => {
  it("is not shown without a signed-in user", () => {
    const { container } = show(null);
    expect(container.textContent).toBe("");
  });

  it.each([
    [{ id: "u", name: "ana", email: "ana@test" }, "ana", "ana@test", "A"],
    [{ id: "u", email: "bia@test" }, "bia@test", null, "B"],
    [{ id: "u" }, "Signed in", null, "?"],
  ])("%j shows %j in bold", (user, name, email, letter) => {
    const { container } = show(user);
    expect(container.querySelector("strong")!.textContent).toBe(name);
    expect(container.querySelector(".account__email")?.textContent ?? null).toBe(email);
    expect(container.querySelector(".account__avatar--letter")!.textContent).toBe(letter);
  });

  it("loads the avatar without a referrer and falls back to the letter when it fails", () => {
    const { container } = show({ ...ana, avatarUrl: "https://img.test/a.png" });
    const img = container.querySelector("img")!;
    expect(img.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect([img.width, img.height]).toEqual([56, 56]);
    fireEvent.error(img);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector(".account__avatar--letter")!.textContent).toBe("A");
  });

  it("shows the sign-in line with the provider's label", () => {
    show(ana, { signedInAt: null });
    expect(screen.getByText("Signed in with Google")).toBeTruthy();
    cleanup();
    show({ id: "u1" }, { signedInAt: null, storedProvider: "magic_link" });
    expect(screen.getByText("Signed in with a link by email")).toBeTruthy();
  });

  it("opens the account site through the shell, or links to it in web page mode", () => {
    const { shell } = fakeShell();
    show(ana, { shell });
    fireEvent.click(screen.getByRole("button", { name: "Manage my account" }));
    expect(shell.openUrl).toHaveBeenCalledWith("https://account.test");
    cleanup();
    show(ana, { web: true });
    expect(screen.getByRole("link", { name: "Manage my account" }).getAttribute("href")).toBe(
      "https://account.test",
    );
  });

  it("logs a site that did not open", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    show(ana, { shell: null });
    fireEvent.click(screen.getByRole("button", { name: "Manage my account" }));
    expect(warn).toHaveBeenCalledWith("account: the site did not open", expect.any(Error));
  });
});

describe("the sign-out sheet", () => {
  it("takes the focus, Stay closes it, and Sign out locks it while it runs", async () => {
    const { control } = show(ana);
    const opener = screen.getByRole("button", { name: "Sign out" });
    opener.focus();
    fireEvent.click(opener);
    const sheet = screen.getByRole("dialog", { name: "Sign out" });
    expect(sheet.contains(document.activeElement)).toBe(true);
    expect(within(sheet).getByText("Do you want to sign out on this device?")).toBeTruthy();
    fireEvent.click(within(sheet).getByRole("button", { name: "Stay" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);

    let finish = () => undefined as void;
    control.signOut.mockImplementation(
      () => new Promise<undefined>((r) => (finish = () => r(undefined))),
    );
    fireEvent.click(opener);
    const again = screen.getByRole("dialog", { name: "Sign out" });
    fireEvent.click(within(again).getByRole("button", { name: "Sign out" }));
    const busy = within(again).getByRole("button", { name: "Signing out…" }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect(
      (within(again).getByRole("button", { name: "Stay" }) as HTMLButtonElement).disabled,
    ).toBe(true);
    expect(within(again).queryByRole("button", { name: "Close" })).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(control.signOut).toHaveBeenCalledTimes(1);
    await act(async () => finish());
  });
});

describe("the delete sheet", () => {
  it.each([
    [" delete ", true],
    ["DELETE", true],
    ["Delete\t", true],
    ["DELET", false],
    ["DELETE IT", false],
    ["", false],
  ])("confirmation %j matches: %s", (typed, ok) => {
    expect(confirmationMatches(typed)).toBe(ok);
  });

  const open = () => {
    fireEvent.click(screen.getByRole("button", { name: "Delete my account" }));
    const sheet = screen.getByRole("dialog", { name: "Delete my account" });
    const field = within(sheet).getByLabelText("Type DELETE to confirm") as HTMLInputElement;
    const forever = within(sheet).getByRole("button", {
      name: "Delete forever",
    }) as HTMLButtonElement;
    return { sheet, field, forever };
  };

  it("enables Delete forever only for the word, with no autocorrect or spell check", () => {
    show(ana);
    const { sheet, field, forever } = open();
    expect(sheet.contains(document.activeElement)).toBe(true);
    expect([field.getAttribute("autocorrect"), field.getAttribute("spellcheck")]).toEqual([
      "off",
      "false",
    ]);
    expect(field.getAttribute("autocapitalize")).toBe("characters");
    expect(forever.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "DELET" } });
    expect(forever.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "  delete " } });
    expect(forever.disabled).toBe(false);
  });

  it("locks while deleting, shows the failure with the buttons back, and forgets it when closed", async () => {
    const { control } = show(ana);
    let fail = () => undefined as void;
    control.deleteAccount.mockImplementation(
      () => new Promise<undefined>((_r, reject) => (fail = () => reject(new Error(DELETE_FAILED)))),
    );
    const { sheet, field, forever } = open();
    fireEvent.change(field, { target: { value: "delete" } });
    fireEvent.click(forever);
    expect(forever.textContent).toBe("Deleting…");
    expect(forever.disabled && field.disabled).toBe(true);
    expect(
      (within(sheet).getByRole("button", { name: "Keep my account" }) as HTMLButtonElement)
        .disabled,
    ).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();
    await act(async () => fail());
    expect(within(sheet).getByRole("alert").textContent).toBe(DELETE_FAILED);
    expect(forever.textContent).toBe("Delete forever");
    expect(forever.disabled).toBe(false);
    fireEvent.click(within(sheet).getByRole("button", { name: "Keep my account" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    const reopened = open();
    expect(reopened.field.value).toBe("");
    expect(within(reopened.sheet).queryByRole("alert")).toBeNull();
  });
});
