import { describe, expect, it } from "vitest";
import { resolveConfig, signInConfigured } from "./config";

const settings: TovaluneBuildSettings = {
  apiUrl: "http://127.0.0.1:8787",
  accountUrl: "https://account.example.test",
  publishableKey: "",
  platformUrl: "https://platform.example.test",
  makerDomains: ["example.test"],
  privacyUrl: "https://example.test/privacy",
};

describe("resolveConfig", () => {
  it("takes the build settings when there is no override", () => {
    expect(resolveConfig(settings, undefined)).toEqual({
      ...settings,
      web: false,
      authLoopbackPort: null,
    });
  });

  it("lets each field of the run-time object win and drops a trailing slash", () => {
    const c = resolveConfig(settings, {
      apiUrl: "https://api.example.test/",
      accountUrl: "https://me.example.test/",
      web: true,
    });
    expect([c.apiUrl, c.accountUrl, c.web]).toEqual([
      "https://api.example.test",
      "https://me.example.test",
      true,
    ]);
  });

  it("ignores fields of the wrong type and an empty API address", () => {
    const c = resolveConfig(settings, { apiUrl: "", accountUrl: 7, web: "yes" });
    expect([c.apiUrl, c.accountUrl, c.web]).toEqual([settings.apiUrl, settings.accountUrl, false]);
  });

  it("takes the platform address and the publishable key from the run-time object", () => {
    const c = resolveConfig(settings, {
      platformUrl: "http://127.0.0.1:9000/",
      publishableKey: "pk_run",
    });
    expect([c.platformUrl, c.publishableKey]).toEqual(["http://127.0.0.1:9000", "pk_run"]);
    const wrong = resolveConfig(settings, { platformUrl: 1, publishableKey: false });
    expect([wrong.platformUrl, wrong.publishableKey]).toEqual([settings.platformUrl, ""]);
  });

  it.each([
    [40125, 40125],
    [1, 1],
    [65535, 65535],
    [0, null],
    [65536, null],
    [-1, null],
    [8080.5, null],
    [Number.NaN, null],
    ["40125", null],
    [null, null],
  ])("takes the loopback port %s of the run as %s", (given, taken) => {
    expect(resolveConfig(settings, { authLoopbackPort: given }).authLoopbackPort).toBe(taken);
  });

  it("reads a settings file without a platform address as none", () => {
    const { platformUrl: _drop, ...older } = settings;
    expect(resolveConfig(older, undefined).platformUrl).toBe("");
  });

  it("turns sign-in on only with a publishable key", () => {
    expect(signInConfigured(resolveConfig(settings, undefined))).toBe(false);
    expect(
      signInConfigured(resolveConfig({ ...settings, publishableKey: "pk_1" }, undefined)),
    ).toBe(true);
  });
});
