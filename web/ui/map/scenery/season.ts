/** The map's season; "rain" is a winter without snow. */
export type Season = "spring" | "summer" | "autumn" | "rain" | "snow";

export const SEASON_TEXTS: Readonly<
  Record<Season, { readonly name: string; readonly about: string }>
> = {
  spring: { name: "Spring", about: "Flowers are open and petals fly." },
  summer: { name: "Summer", about: "The sun is strong on the map." },
  autumn: { name: "Autumn", about: "The trees are orange and the leaves fall." },
  rain: { name: "Winter", about: "It rains on the map." },
  snow: { name: "Winter", about: "Snow falls and the ground is white." },
};

const SOUTHERN = new Set(
  "AO AR AU BO BR BW CL FJ FK LS MG MU MW MZ NA NC NZ PE PG PY RE SZ TL UY ZA ZM ZW".split(" "),
);
const SNOWY_WINTERS = new Set(
  (
    "AD AM AT AX BA BG BY CA CH CN CZ DE DK EE FI FO GE GL HU IS JP KG KP KR KZ LI LT LV MD ME MK MN NO PL RO " +
    "RS RU SE SI SK TJ UA US UZ XK"
  ).split(" "),
);
const BY_MONTH: readonly ("winter" | "spring" | "summer" | "autumn")[] = [
  "winter",
  "winter",
  "spring",
  "spring",
  "spring",
  "summer",
  "summer",
  "summer",
  "autumn",
  "autumn",
  "autumn",
  "winter",
];

/** The country used when the learner's is not known. */
export const DEFAULT_COUNTRY = "BR";

/** The season a learner in this country sees on this date (in the device's time zone). */
export function seasonOf(country: string | null | undefined, date: Date): Season {
  const code = (country ?? "").trim().toUpperCase() || DEFAULT_COUNTRY;
  const month = (date.getMonth() + (SOUTHERN.has(code) ? 6 : 0)) % 12;
  const season = BY_MONTH[month] ?? "summer";
  if (season !== "winter") return season;
  return SNOWY_WINTERS.has(code) ? "snow" : "rain";
}

/** 0 by day to 1 by night, from the hour of the device's clock; always 0 with night turned off. */
export function nightLevel(date: Date, nightFollowsClock = true): number {
  if (!nightFollowsClock) return 0;
  const h = date.getHours() + date.getMinutes() / 60;
  if (h >= 19.5 || h < 5) return 1;
  if (h >= 7 && h < 17.5) return 0;
  if (h >= 17.5) return (h - 17.5) / 2;
  return 1 - (h - 5) / 2;
}

const WEATHER_CYCLE_S = 150;
const WEATHER_EASE_S = 25;

/** The fractional part of a large sine: a fixed pseudo-random value per cycle. */
function cycleNoise(a: number, b: number): number {
  const v = Math.sin(a * 127.1 + b * 311.7) * 43758.5453;
  return v - Math.floor(v);
}

function cycleLevel(k: number): number {
  return cycleNoise(k, 31) > 0.45 ? 0 : 0.35 + cycleNoise(k, 32) * 0.65;
}

/** How strong the passing weather is at a time (seconds), 0 to 1, easing into each new cycle. */
export function weatherLevel(seconds: number): number {
  const k = Math.floor(seconds / WEATHER_CYCLE_S);
  const into = seconds - k * WEATHER_CYCLE_S;
  const level = cycleLevel(k);
  if (into >= WEATHER_EASE_S) return level;
  const before = cycleLevel(k - 1);
  return before + (level - before) * (into / WEATHER_EASE_S);
}
