import { describe, expect, it } from "vitest";
import { providerLabel, signedInLine } from "./texts";

describe("providerLabel", () => {
  it.each([
    ["google", "Google"],
    ["apple", "Apple"],
    ["github", "GitHub"],
    ["password", "email and password"],
    ["magic_link", "a link by email"],
    ["passkey", "passkey"],
    ["toString", "toString"],
  ])("%s reads %j", (provider, label) => {
    expect(providerLabel(provider)).toBe(label);
  });
});

describe("signedInLine", () => {
  it.each([
    ["2026-12-18T19:14:00.000Z", "google", "Signed in on Dec 18, 2026, 7:14 PM, with Google"],
    ["2026-12-18T09:05:00.000Z", undefined, "Signed in on Dec 18, 2026, 9:05 AM"],
    [null, "password", "Signed in with email and password"],
    ["not a time", "github", "Signed in with GitHub"],
    [null, null, ""],
  ])("%j with %j reads %j", (at, provider, line) => {
    expect(signedInLine(at, provider, "UTC")).toBe(line);
  });
});
