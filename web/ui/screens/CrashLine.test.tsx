// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { TovaluneShell } from "../../shell";
import { fakeShell } from "../test-shell";
import { CRASH_LEAD, CrashLine, resetCrashRecord } from "./CrashLine";

function inShell(reply: unknown) {
  const fake = fakeShell(async () => reply);
  (window as { tovaluneShell?: TovaluneShell }).tovaluneShell = fake.shell;
  return fake;
}

describe("CrashLine", () => {
  afterEach(() => {
    cleanup();
    resetCrashRecord();
    delete (window as { tovaluneShell?: unknown }).tovaluneShell;
  });

  it("shows the record once per page, asking the shell only once", async () => {
    const fake = inShell("boom (F:12, main)");
    const first = render(<CrashLine />);
    const line = await screen.findByTestId("crash-line");
    expect(line.textContent).toContain(CRASH_LEAD + "boom (F:12, main)");
    expect(line.querySelector("code")?.textContent).toBe("boom (F:12, main)");
    first.unmount();
    render(<CrashLine />);
    await screen.findByTestId("crash-line");
    expect(fake.shell.invoke).toHaveBeenCalledTimes(1);
    expect(fake.shell.invoke).toHaveBeenCalledWith("crash_take");
    act(() => screen.getByRole("button", { name: "Close" }).click());
    expect(screen.queryByTestId("crash-line")).toBeNull();
  });

  it.each([
    ["no record", null],
    ["a blank record", "  \n"],
    ["a reply that is not text", 42],
  ])("shows nothing for %s", async (_, reply) => {
    const fake = inShell(reply);
    render(<CrashLine />);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(fake.shell.invoke).toHaveBeenCalled();
    expect(screen.queryByTestId("crash-line")).toBeNull();
  });

  it("outside the shell asks nothing and shows nothing", async () => {
    render(<CrashLine />);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(screen.queryByTestId("crash-line")).toBeNull();
  });
});
