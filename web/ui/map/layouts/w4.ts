import { LayoutWriter, SKIN } from "./writer";

/**
 * The United States: one wide highway from the studios of the west coast across the desert to
 * the city of the east, the airport and the stadiums south of downtown, and the theme park and
 * Miami's beach on the southern road.
 */
export const UNITED_STATES = new LayoutWriter()
  // The highway is two roads side by side, four tiles wide.
  .road([12, 20], [130, 20])
  .road([12, 22], [130, 22])
  .road([78, 32], [134, 32])
  .road([100, 20], [100, 58])
  .road([14, 20], [14, 58])
  .road([60, 20], [60, 50])
  .road([14, 50], [100, 50])
  .road([100, 58], [120, 58])
  // The west coast: studios and the sign on the hill.
  .thing("hillsign", 28, 12, 4, 1)
  .door("studio", 20, 16, 6, 3, "w4-studio")
  .door("cinema", 28, 16, 5, 3, "w4-cinema")
  .door("theater", 36, 16, 5, 3, "w4-boss")
  .thing("house", 9, 26, 4, 3)
  .thing("lamp", 18, 26)
  .thing("house", 24, 52, 4, 3)
  .pad("w4-slang", 26, 23)
  // The desert and the road across it.
  .thing("mesa", 30, 30, 3, 2)
  .thing("mesa", 42, 38, 4, 2)
  .thing("mesa", 24, 40, 3, 2)
  .door("ranger", 44, 46, 4, 3, "w4-ranger")
  .pad("w4-if", 50, 23)
  .thing("lamp", 58, 18)
  .door("gas", 66, 16, 4, 3, "w4-gas")
  .door("motel", 72, 16, 6, 3, "w4-motel")
  .thing("busstop", 70, 24, 2, 1)
  .pad("w4-phrasal", 78, 23)
  .door("coaster", 84, 46, 6, 3, "w4-park")
  // Downtown.
  .door("tower", 92, 15, 4, 4, "w4-interview")
  .thing("lamp", 98, 18)
  .door("hotdog", 104, 17, 2, 2, "w4-hotdog")
  .door("taxi", 110, 17, 3, 2, "w4-taxi")
  .door("pizza", 114, 16, 5, 3, "w4-pizza")
  .door("subway", 120, 16, 4, 3, "w4-subway")
  .door("theater", 125, 16, 5, 3, "w4-broadway")
  .thing("statue", 134, 11, 2, 2)
  .pad("w4-american", 116, 23)
  .pad("w4-going", 124, 23)
  .thing("busstop", 96, 24, 2, 1)
  .thing("lamp", 118, 25)
  // South of downtown: the airport, the wheel, the arena and the stadium.
  .door("airport", 80, 28, 6, 3, "airport")
  .thing("plane", 87, 29, 4, 3)
  .thing("wheel", 92, 27, 3, 4)
  .door("rental", 104, 28, 5, 3, "w4-rental")
  .door("arena", 110, 28, 6, 3, "w4-arena")
  .door("diner", 118, 28, 5, 3, "w4-diner")
  .door("stadium", 124, 28, 7, 3, "w4-stadium")
  .pad("w4-better", 110, 33)
  .pad("w4-money", 122, 33)
  .thing("bench", 108, 35, 2, 1)
  .thing("bench", 120, 35, 2, 1)
  // Florida.
  .thing("rocket", 118, 48, 2, 3)
  .door("beachhotel", 104, 55, 5, 3, "w4-beach")
  .door("surfshack", 112, 55, 4, 3, "w4-surf")
  .thing("lifeguard", 109, 61)
  .thing("lifeguard", 114, 61)
  .thing("umbrella", 106, 62)
  .thing("umbrella", 111, 63)
  .thing("umbrella", 117, 62)
  .npc("npc-zoe", 24, 26, {
    hair: "#f0d070",
    shirt: "#ff7ab0",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-sky", 30, 26, { hair: "#a8413a", shirt: "#8ac8ff", skin: SKIN.light, long: true })
  .npc("npc-diego", 46, 52, {
    hair: "#2a1a04",
    shirt: "#5a8a3a",
    skin: SKIN.brown,
    pants: "#6a5a3a",
  })
  .npc("npc-walt", 40, 53, { hair: "#e0e0e0", shirt: "#8a5a2a", skin: SKIN.tan, pants: "#3a3a5a" })
  .npc("npc-hank", 68, 25, { hair: "#8a5a2a", shirt: "#d04a3a", skin: SKIN.tan, pants: "#2a4a8a" })
  .npc("npc-earl", 75, 25, {
    hair: "#c0c0c0",
    shirt: "#3f8fd5",
    skin: SKIN.light,
    pants: "#3a3a3a",
  })
  .npc("npc-mia", 88, 53, {
    hair: "#2a1a10",
    shirt: "#ffd23a",
    skin: SKIN.tan,
    long: true,
    child: true,
  })
  .npc("npc-maya", 94, 25, { hair: "#14121c", shirt: "#f0f4f8", skin: SKIN.light, long: true })
  .npc("npc-ruiz", 106, 25, {
    hair: "#1a1410",
    shirt: "#2a3a6a",
    skin: SKIN.brown,
    pants: "#2a2a3a",
  })
  .npc("npc-brooke", 110, 26, {
    hair: "#f0c040",
    shirt: "#2ecc8f",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-tony", 116, 26, { hair: "#2a1a04", shirt: "#ffffff", skin: SKIN.tan, pants: "#3a3a4a" })
  .npc("npc-grace", 124, 26, { hair: "#1a1410", shirt: "#c03a4a", skin: SKIN.dark, long: true })
  .npc("npc-lena", 104, 36, {
    hair: "#d8b060",
    shirt: "#7a5ab0",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-ruth", 120, 37, {
    hair: "#e8e8f0",
    shirt: "#c04a6a",
    skin: SKIN.dark,
    long: true,
    skirt: true,
  })
  .npc("npc-jackson", 128, 35, {
    hair: "#3a3a3a",
    shirt: "#1a4a9a",
    skin: SKIN.dark,
    pants: "#e0e0e0",
  })
  .npc("npc-kai", 113, 60, { hair: "#3a2a1a", shirt: "#20a0a0", skin: SKIN.tan, pants: "#f0a030" })
  .done({
    size: { w: 140, h: 68 },
    theme: "usa",
    islands: [
      { cx: 70, cy: 34, rx: 66, ry: 30 },
      { cx: 118, cy: 18, rx: 14, ry: 12 },
      { cx: 112, cy: 56, rx: 10, ry: 10 },
      { cx: 20, cy: 60, rx: 8, ry: 5 },
      { cx: 134, cy: 12, rx: 5, ry: 4 },
    ],
    beaches: [{ cx: 112, cy: 61, rx: 8, ry: 4 }],
    deserts: [{ cx: 36, cy: 34, rx: 20, ry: 12 }],
    start: { x: 108.5, y: 20.5 },
  });
