/** The country list of the first run and the house: names, order and the search rule. */
import { COUNTRY_ZONES } from "../../course";

export interface CountryEntry {
  readonly code: string;
  readonly name: string;
}

let regionNames: Intl.DisplayNames | null | undefined;

/** The English region name of a code, or the code itself where the platform has none. */
export function countryName(code: string): string {
  if (regionNames === undefined) {
    try {
      regionNames = new Intl.DisplayNames(["en"], { type: "region" });
    } catch {
      regionNames = null;
    }
  }
  try {
    return regionNames?.of(code) ?? code;
  } catch {
    return code;
  }
}

/** Lower case with the accents taken off, so "sao" finds "São Tomé". */
export function foldForSearch(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

/** Every country of the table, sorted by name. */
export function allCountries(): CountryEntry[] {
  return Object.keys(COUNTRY_ZONES)
    .map((code) => ({ code, name: countryName(code) }))
    .sort((a, b) => a.name.localeCompare(b.name, "en"));
}

/** The entries whose name holds the query (trimmed, case and accents ignored). */
export function findCountries(entries: readonly CountryEntry[], query: string): CountryEntry[] {
  const wanted = foldForSearch(query.trim());
  if (wanted === "") return [...entries];
  return entries.filter((e) => foldForSearch(e.name).includes(wanted));
}
