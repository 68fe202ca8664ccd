/** How a world can be left for another one on the map. */
export type TravelKind = "port" | "airport";

/** By kind, then by the world of departure: the worlds it reaches, in order. */
export const TRAVEL_ROUTES: Readonly<
  Record<TravelKind, Readonly<Record<string, readonly string[]>>>
> = {
  port: { w1: ["w2"], w2: ["w1"] },
  airport: { w2: ["w3"], w3: ["w2", "w4", "w5"], w4: ["w3"], w5: ["w3"] },
};
