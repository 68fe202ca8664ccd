// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VOICE_CONSENT_ID, VOICE_CONSENT_VERSION } from "../../speech";
import { SEASON_TEXTS, seasonOf } from "../map";
import { PROFILE_ID } from "../profileWrites";
import { SignInProvider } from "../signIn";
import { testAppStore, type TestAppStore } from "../test-app-store";
import { fakeSignIn } from "../test-sign-in";
import { BuildLine, COPIED_MS, House } from "./House";
import { INSTALL_HINT, INSTALL_TEXT } from "./InstallPart";

const BUILD = {
  version: "0.1.7",
  channel: "release",
  commit: "91fdd00",
  builtAt: "2026-12-18T19:14:00.000Z",
};

describe("House", () => {
  let t: TestAppStore;
  beforeEach(() => {
    t = testAppStore();
  });
  afterEach(async () => {
    cleanup();
    vi.useRealTimers();
    await t.close();
  });

  const group = (name: string) => within(screen.getByRole("group", { name }));
  const pressed = (button: HTMLElement) => button.getAttribute("aria-pressed");

  it("shows a fresh learner as Starter, 0 % of the way to A1, with 0 days of streak", async () => {
    render(t.wrap(<House />));
    expect(await screen.findByText("0% of the way to A1")).toBeTruthy();
    expect(screen.getByText("Starter")).toBeTruthy();
    expect(screen.getByText("First words")).toBeTruthy();
    const stairs = screen.getByRole("list", { name: "Your level: Starter" });
    const here = stairs.querySelector("[aria-current='step']")!;
    expect(here.textContent).toContain("Start");
    expect(here.textContent).toContain("You");
    const c1 = [...stairs.querySelectorAll("li")].find((li) => li.textContent?.startsWith("C1"));
    expect(c1?.getAttribute("data-state")).toBe("soon");
    expect(c1?.textContent).toContain("soon");
    expect(screen.getByText("0 days")).toBeTruthy();
  });

  it("shows the account column only with a signed-in user", async () => {
    render(t.wrap(<House />));
    await screen.findByText("0% of the way to A1");
    expect(screen.queryByRole("heading", { name: "Your account" })).toBeNull();
    cleanup();
    const { control } = fakeSignIn({ status: "signedIn", user: { id: "u1", name: "Ana" } });
    render(t.wrap(<SignInProvider signIn={control}>{<House />}</SignInProvider>));
    expect(await screen.findByRole("heading", { name: "Your account" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Delete my account" })).toBeTruthy();
  });

  it("changing the country changes the season line", async () => {
    render(t.wrap(<House />));
    fireEvent.click(await screen.findByTestId("country-button"));
    const sheet = await screen.findByRole("dialog", { name: "My country" });
    fireEvent.change(within(sheet).getByLabelText("Find a country"), {
      target: { value: "germ" },
    });
    await act(async () => within(sheet).getByRole("button", { name: "Germany" }).click());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(screen.getByTestId("country-button").textContent).toBe("Germany"));
    const de = SEASON_TEXTS[seasonOf("DE", new Date())];
    expect(screen.getByTestId("season").textContent).toBe(`${de.name} now. ${de.about}`);
    expect((await t.store.profile.get(PROFILE_ID))?.country_by).toBe("learner");

    fireEvent.click(screen.getByTestId("country-button"));
    const again = await screen.findByRole("dialog", { name: "My country" });
    fireEvent.change(within(again).getByLabelText("Find a country"), {
      target: { value: "  SAO TOME " },
    });
    await act(async () =>
      within(again)
        .getByRole("button", { name: /São Tomé/ })
        .click(),
    );
    const st = SEASON_TEXTS[seasonOf("ST", new Date())];
    await waitFor(() =>
      expect(screen.getByTestId("season").textContent).toBe(`${st.name} now. ${st.about}`),
    );
  });

  it("the search takes the focus; a search with no match says so", async () => {
    render(t.wrap(<House />));
    fireEvent.click(await screen.findByTestId("country-button"));
    await screen.findByRole("dialog", { name: "My country" });
    expect(document.activeElement).toBe(screen.getByLabelText("Find a country"));
    fireEvent.change(screen.getByLabelText("Find a country"), { target: { value: "zzzz" } });
    expect(screen.getByText("No country has this name.")).toBeTruthy();
    expect(screen.queryByText(/^Automatic:/, { selector: "li button" })).toBeNull();
  });

  it("Automatic stores the device's guess as the device's, and is marked while nothing is picked", async () => {
    await t.store.profile.upsert({ _id: PROFILE_ID, country: "DE", country_by: "learner" });
    render(t.wrap(<House />));
    await waitFor(() => expect(screen.getByTestId("country-button").textContent).toBe("Germany"));
    fireEvent.click(screen.getByTestId("country-button"));
    const sheet = await screen.findByRole("dialog", { name: "My country" });
    const automatic = within(sheet).getByRole("button", { name: /^Automatic: / });
    expect(automatic.getAttribute("aria-pressed")).toBe("false");
    expect(
      within(sheet).getByRole("button", { name: "Germany" }).getAttribute("aria-pressed"),
    ).toBe("true");
    await act(async () => automatic.click());
    await waitFor(() =>
      expect(screen.getByTestId("country-button").textContent).toMatch(/^Automatic: /),
    );
    expect((await t.store.profile.get(PROFILE_ID))?.country_by).toBe("device");
  });

  it("voice On asks first and records consent only on I agree; Off refuses at once", async () => {
    render(t.wrap(<House />));
    await screen.findByText("The exercises where you speak, and the talks, ask you first.");
    const voice = () => group("Use my voice");
    expect(pressed(voice().getByRole("button", { name: "Off" }))).toBe("true");

    fireEvent.click(voice().getByRole("button", { name: "On" }));
    const sheet = await screen.findByRole("dialog", { name: "Your voice and AI" });
    // Not locked here: it can be closed, and closing records nothing.
    await act(async () => within(sheet).getByRole("button", { name: "Not now" }).click());
    expect(await t.store.state.get(VOICE_CONSENT_ID)).toBeNull();

    fireEvent.click(voice().getByRole("button", { name: "On" }));
    await act(async () => screen.getByRole("button", { name: "I agree" }).click());
    await waitFor(() => expect(pressed(voice().getByRole("button", { name: "On" }))).toBe("true"));
    expect(await t.store.state.get(VOICE_CONSENT_ID)).toMatchObject({
      agreed: true,
      version: VOICE_CONSENT_VERSION,
    });

    await act(async () => voice().getByRole("button", { name: "Off" }).click());
    await waitFor(() => expect(pressed(voice().getByRole("button", { name: "Off" }))).toBe("true"));
    expect((await t.store.state.get(VOICE_CONSENT_ID))?.agreed).toBe(false);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("the install part shows in web page mode only, with the browser's hint when it offers no prompt", async () => {
    const { unmount } = render(t.wrap(<House web={false} />));
    await screen.findByText("0% of the way to A1");
    expect(screen.queryByRole("heading", { name: "Install Tovalune" })).toBeNull();
    unmount();
    render(t.wrap(<House web />));
    expect(await screen.findByRole("heading", { name: "Install Tovalune" })).toBeTruthy();
    expect(screen.getByText(INSTALL_TEXT)).toBeTruthy();
    expect(screen.getByText(INSTALL_HINT)).toBeTruthy();
  });

  it("day and night switches the profile and its text", async () => {
    render(t.wrap(<House />));
    await screen.findByText(/The map follows the clock of this device/);
    await act(async () => group("Day and night").getByRole("button", { name: "Off" }).click());
    expect(await screen.findByText("The map is always in the light of the day.")).toBeTruthy();
    expect((await t.store.profile.get(PROFILE_ID))?.night).toBe(false);
  });
});

describe("BuildLine", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("shows version and channel, copies the full text and says Copied for 1500 ms", async () => {
    vi.useFakeTimers();
    const copy = vi.fn(() => Promise.resolve());
    render(<BuildLine build={BUILD} copy={copy} />);
    const button = screen.getByRole("button", { name: "v0.1.7 commit: 91fdd00 (release)" });
    const full = "Tovalune v0.1.7 commit: 91fdd00 (release, built 2026-12-18 19:14 UTC)";
    expect(button.getAttribute("title")).toBe(`${full}. Click to copy.`);
    await act(async () => {
      button.click();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(copy).toHaveBeenCalledWith(full);
    expect(screen.getByRole("status").textContent).toBe("Copied");
    await act(() => vi.advanceTimersByTimeAsync(COPIED_MS - 1));
    expect(screen.getByRole("status").textContent).toBe("Copied");
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByRole("status").textContent).toBe("");
  });

  it("a failed copy shows nothing", async () => {
    const copy = vi.fn(() => Promise.reject(new Error("denied")));
    render(<BuildLine build={BUILD} copy={copy} />);
    await act(async () => screen.getByRole("button").click());
    expect(copy).toHaveBeenCalled();
    expect(screen.getByRole("status").textContent).toBe("");
  });
});
