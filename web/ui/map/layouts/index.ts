import type { Layout } from "../types";
import { NEVERLAND } from "./w0";
import { FARM_ISLAND } from "./w1";
import { HARBOR_TOWN } from "./w2";
import { LONDON } from "./w3";
import { UNITED_STATES } from "./w4";
import { SOUTH_KOREA } from "./w5";

/** The layout of each world, by world id. */
export const LAYOUTS: Readonly<Record<string, Layout>> = {
  w0: NEVERLAND,
  w1: FARM_ISLAND,
  w2: HARBOR_TOWN,
  w3: LONDON,
  w4: UNITED_STATES,
  w5: SOUTH_KOREA,
};
