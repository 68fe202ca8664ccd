import type { Layout } from "../types";
import { SKIN } from "./writer";

/** Harbor Town: a port on the west, the airport in the south, the lighthouse on its own islet. */
export const HARBOR_TOWN: Layout = {
  size: { w: 80, h: 48 },
  theme: "island",
  islands: [
    { cx: 36, cy: 24, rx: 30, ry: 13 },
    { cx: 20, cy: 13, rx: 10, ry: 7 },
    { cx: 54, cy: 33, rx: 12, ry: 7 },
    { cx: 64, cy: 21, rx: 4.5, ry: 4.5 },
  ],
  roads: [
    [
      [4, 24],
      [64, 24],
    ],
    [
      [24, 24],
      [24, 15],
    ],
    [
      [54, 24],
      [54, 31],
      [60, 31],
    ],
    [
      [22, 24],
      [22, 33],
      [28, 33],
    ],
  ],
  stubs: [
    [26, 32],
    [27, 32],
    [11, 23],
    [17, 23],
    [24, 14],
    [43, 23],
    [59, 30],
    [64, 23],
  ],
  buildings: [
    { kind: "boat", x: 1, y: 21, w: 3, h: 2 },
    { kind: "port", x: 9, y: 20, w: 5, h: 3 },
    { kind: "customs", x: 15, y: 20, w: 5, h: 3 },
    { kind: "station", x: 22, y: 11, w: 5, h: 3 },
    { kind: "house", x: 30, y: 18, w: 4, h: 3 },
    { kind: "restaurant", x: 41, y: 20, w: 5, h: 3 },
    { kind: "house", x: 36, y: 28, w: 4, h: 3 },
    { kind: "pharmacy", x: 57, y: 27, w: 5, h: 3 },
    { kind: "lighthouse", x: 63, y: 19, w: 3, h: 4 },
    { kind: "airport", x: 24, y: 29, w: 6, h: 3 },
    { kind: "plane", x: 31, y: 31, w: 4, h: 3 },
  ],
  places: [
    { id: "port", kind: "door", x: 11.5, y: 23.5, label: "Port" },
    { id: "w2-customs", kind: "door", x: 17.5, y: 23.5, label: "Passport control" },
    { id: "w2-station", kind: "door", x: 24.5, y: 14.5, label: "Train station" },
    { id: "w2-past", kind: "pad", x: 31, y: 25, label: "Past simple" },
    { id: "w2-questions", kind: "pad", x: 38, y: 25, label: "Questions" },
    { id: "w2-restaurant", kind: "door", x: 43.5, y: 23.5, label: "Restaurant" },
    { id: "w2-articles", kind: "pad", x: 50, y: 25, label: "A / an / the" },
    { id: "w2-much", kind: "pad", x: 55, y: 32, label: "Much / many" },
    { id: "w2-pharmacy", kind: "door", x: 59.5, y: 30.5, label: "Pharmacy" },
    { id: "w2-boss", kind: "door", x: 64.5, y: 23.5, label: "Lighthouse" },
    { id: "airport", kind: "door", x: 27, y: 32.5, label: "Airport" },
  ],
  npcs: [
    {
      id: "npc-okafor",
      x: 26,
      y: 18,
      look: { hair: "#1a1410", shirt: "#2f5fa8", skin: SKIN.dark, pants: "#30343f" },
    },
    {
      id: "npc-yuki",
      x: 34,
      y: 23,
      look: { hair: "#14121c", shirt: "#e05a6a", skin: SKIN.light, long: true, skirt: true },
    },
    {
      id: "npc-sam",
      x: 47,
      y: 26,
      look: { hair: "#c08a3a", shirt: "#f0c030", skin: SKIN.tan, child: true },
    },
  ],
  start: { x: 8.5, y: 24.5 },
};
