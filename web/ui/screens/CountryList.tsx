import { useEffect, useId, useMemo, useRef, useState } from "react";
import { useAppStore } from "../appStore";
import { setCountry } from "../profileWrites";
import { useProfile } from "../progress";
import { allCountries, countryName, findCountries } from "./countries";

export interface CountryListProps {
  /** Told after a pick has been handed to the store. */
  onPicked?: () => void;
}

/** The searchable list of countries; "Automatic" takes the device's guess. */
export function CountryList({ onPicked }: CountryListProps) {
  const store = useAppStore();
  const { profile, guess } = useProfile();
  const [query, setQuery] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const id = useId();
  const entries = useMemo(allCountries, []);
  const shown = findCountries(entries, query);
  const automatic = profile.countryBy !== "learner";
  useEffect(() => {
    // On touch devices a focused field would open the on-screen keyboard at once.
    if (document.documentElement.dataset.input !== "touch") field.current?.focus();
  }, []);
  const pick = (code: string, by: "learner" | "device") => {
    if (store) {
      setCountry(store, code, by).catch((error: unknown) =>
        console.warn("profile: the country was not stored", error),
      );
    }
    onPicked?.();
  };
  return (
    <div className="country-list">
      <label htmlFor={id} className="visually-hidden">
        Find a country
      </label>
      <input
        id={id}
        ref={field}
        type="search"
        className="country-list__search"
        placeholder="Find a country"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <ul className="country-list__entries" data-scroll-list aria-label="Countries">
        {query.trim() === "" && (
          <li>
            <button
              type="button"
              className="country-list__entry"
              aria-pressed={automatic}
              onClick={() => pick(guess, "device")}
            >
              Automatic: {countryName(guess)}
            </button>
          </li>
        )}
        {shown.map((entry) => (
          <li key={entry.code}>
            <button
              type="button"
              className="country-list__entry"
              aria-pressed={!automatic && profile.country === entry.code}
              onClick={() => pick(entry.code, "learner")}
            >
              {entry.name}
            </button>
          </li>
        ))}
      </ul>
      {shown.length === 0 && (
        <p className="country-list__none" role="status">
          No country has this name.
        </p>
      )}
    </div>
  );
}
