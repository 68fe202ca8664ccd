import { describe, expect, it } from "vitest";
import { COUNTRY_ZONES } from "./countryZones";
import {
  acknowledgedStageFields,
  currentWorldFields,
  deviceCountryFields,
  guessCountry,
  readProfile,
} from "./progressProfile";

describe("the country table", () => {
  it("holds the 247 countries of zone.tab with recent and older zone names", () => {
    expect(Object.keys(COUNTRY_ZONES)).toHaveLength(247);
    expect(Object.keys(COUNTRY_ZONES).every((code) => /^[A-Z]{2}$/.test(code))).toBe(true);
    expect(COUNTRY_ZONES.BR).toContain("America/Sao_Paulo");
  });
});

describe("guessCountry", () => {
  it.each([
    { zone: "America/Sao_Paulo", languages: ["en-US"], country: "BR" },
    { zone: "America/Coyhaique", languages: [], country: "CL" },
    { zone: "America/Ciudad_Juarez", languages: [], country: "MX" },
    { zone: "Pacific/Kanton", languages: [], country: "KI" },
    { zone: "Europe/Kyiv", languages: [], country: "UA" },
    { zone: "America/Buenos_Aires", languages: [], country: "AR" },
    { zone: "Atlantic/Faeroe", languages: [], country: "FO" },
    { zone: "America/Godthab", languages: [], country: "GL" },
    { zone: "Asia/Calcutta", languages: [], country: "IN" },
    { zone: "Asia/Rangoon", languages: [], country: "MM" },
    { zone: "Asia/Katmandu", languages: [], country: "NP" },
    { zone: "Asia/Saigon", languages: [], country: "VN" },
    { zone: "Etc/UTC", languages: ["en", "pt-BR"], country: "BR" },
    { zone: "Etc/UTC", languages: ["zh-Hant-TW"], country: "TW" },
    { zone: undefined, languages: ["en_gb"], country: "GB" },
    { zone: "Etc/UTC", languages: ["de-DEU", "fr"], country: "BR" },
    { zone: undefined, languages: [], country: "BR" },
  ])("$zone with $languages is $country", ({ zone, languages, country }) => {
    expect(guessCountry(zone, languages)).toBe(country);
  });
});

describe("readProfile", () => {
  it("reads a missing profile with every default", () => {
    expect(readProfile(undefined, "PT")).toEqual({
      world: "w0",
      visited: ["w0", "w1"],
      stages: [],
      gender: "man",
      age: "adult",
      country: "PT",
      night: true,
    });
  });

  it("reads odd values as their defaults and keeps the rest", () => {
    const profile = readProfile(
      {
        world: "w2",
        visited: ["w2", 7, "w1"],
        stages: "w0-newcomer",
        gender: "other",
        age: "child",
        country: "US",
        country_by: "device",
        night: "no",
      },
      "BR",
    );
    expect(profile).toEqual({
      world: "w2",
      visited: ["w0", "w1", "w2"],
      stages: [],
      gender: "man",
      age: "child",
      country: "BR",
      countryBy: "device",
      night: true,
    });
    expect(readProfile({ night: false, gender: "woman" }, "BR")).toMatchObject({
      night: false,
      gender: "woman",
    });
  });

  it("keeps the country the learner picked over the guess", () => {
    expect(readProfile({ country: "US", country_by: "learner" }, "BR").country).toBe("US");
  });
});

describe("profile updates", () => {
  it("adds the world to the visited ones without duplicates", () => {
    expect(currentWorldFields({ visited: ["w1", "w2"] }, "w2")).toEqual({
      world: "w2",
      visited: ["w0", "w1", "w2"],
    });
    expect(currentWorldFields(undefined, "w3")).toEqual({
      world: "w3",
      visited: ["w0", "w1", "w3"],
    });
  });

  it("refuses a world that does not exist", () => {
    expect(() => currentWorldFields(undefined, "w9")).toThrow(/no world "w9"/);
  });

  it("adds a closed stage card once", () => {
    expect(acknowledgedStageFields({ stages: ["w0-newcomer"] }, "w0-newcomer")).toEqual({
      stages: ["w0-newcomer"],
    });
    expect(acknowledgedStageFields(undefined, "w0-explorer")).toEqual({ stages: ["w0-explorer"] });
  });

  it.each([
    { name: "no profile yet", doc: undefined, store: true },
    { name: "a stale device guess", doc: { country: "PT", country_by: "device" }, store: true },
    { name: "the same guess", doc: { country: "BR", country_by: "device" }, store: false },
    { name: "picked by the learner", doc: { country: "PT", country_by: "learner" }, store: false },
  ])("device country, $name: stores $store", ({ doc, store }) => {
    expect(deviceCountryFields(doc, "BR")).toEqual(
      store ? { country: "BR", country_by: "device" } : undefined,
    );
  });
});
