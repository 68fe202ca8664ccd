import { LayoutWriter, SKIN } from "./writer";

/**
 * South Korea: Seoul's palace street and market street on the mainland, the hill villages and
 * the beach of the east coast, and Jeju's volcano across the strait in the south.
 */
export const SOUTH_KOREA = new LayoutWriter()
  .road([10, 14], [90, 14])
  .road([10, 28], [94, 28])
  .road([30, 14], [30, 28])
  .road([60, 14], [60, 52])
  .road([86, 14], [86, 28])
  .road([44, 52], [74, 52])
  // The palace street.
  .thing("kmarket", 16, 11, 3, 2)
  .door("subway", 22, 10, 4, 3, "w5-metro")
  .door("kpalace", 32, 10, 7, 3, "w5-hanbok")
  .door("ntower", 42, 10, 3, 3, "w5-tower")
  .door("hanok", 48, 10, 5, 3, "w5-hanok")
  .door("foodtent", 56, 11, 3, 2, "w5-streetfood")
  .door("kpop", 63, 10, 5, 3, "w5-kpop")
  .pad("w5-explain", 27, 15)
  .pad("w5-can", 46, 15)
  .thing("lamp", 26, 17)
  .thing("kmarket", 40, 17, 3, 2)
  .thing("lamp", 52, 17)
  .thing("lamp", 70, 17)
  // The market street.
  .door("karaoke", 12, 24, 5, 3, "w5-karaoke")
  .door("bbq", 20, 24, 5, 3, "w5-bbq")
  .door("station", 34, 24, 6, 3, "w5-train")
  .door("pagoda", 44, 24, 4, 3, "w5-temple")
  .door("market", 52, 24, 5, 3, "w5-fish")
  .door("spa", 64, 24, 5, 3, "w5-spa")
  .door("airport", 70, 24, 6, 3, "airport")
  .thing("plane", 76, 24, 4, 3)
  .pad("w5-toobig", 18, 29)
  .pad("w5-food", 28, 29)
  .pad("w5-must", 64, 29)
  .thing("busstop", 24, 31, 2, 1)
  .thing("bench", 36, 31, 2, 1)
  .thing("bench", 48, 31, 2, 1)
  // The east coast.
  .thing("hillhouse", 90, 18, 3, 2)
  .door("hillhouse", 88, 24, 4, 3, "w5-village")
  .thing("hillhouse", 80, 32, 3, 2)
  .thing("lifeguard", 86, 38)
  .thing("umbrella", 84, 40)
  .thing("umbrella", 88, 41)
  // Jeju.
  .door("mountain", 50, 48, 5, 3, "w5-jeju")
  .thing("harubang", 56, 49)
  .door("hanok", 64, 48, 5, 3, "w5-boss")
  .thing("harubang", 70, 49)
  .thing("harubang", 47, 55)
  .pad("w5-tried", 58, 53)
  .npc("npc-jiwoo", 24, 18, {
    hair: "#14121c",
    shirt: "#ff7ab0",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-park", 36, 18, {
    hair: "#3a3a3a",
    shirt: "#2a3a6a",
    skin: SKIN.light,
    pants: "#2a2a3a",
  })
  .npc("npc-sooah", 48, 19, { hair: "#2a1a10", shirt: "#8ac8ff", skin: SKIN.light, long: true })
  .npc("npc-yuna", 68, 18, {
    hair: "#5a3a7a",
    shirt: "#ffd23a",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-minjun", 16, 31, {
    hair: "#14121c",
    shirt: "#2ecc8f",
    skin: SKIN.light,
    pants: "#3a3a4a",
  })
  .npc("npc-hyunwoo", 56, 32, {
    hair: "#14121c",
    shirt: "#d04a3a",
    skin: SKIN.tan,
    pants: "#2a2a3a",
  })
  .npc("npc-go", 54, 55, {
    hair: "#c0c0c8",
    shirt: "#20a0a0",
    skin: SKIN.tan,
    long: true,
    skirt: true,
  })
  .npc("npc-kim", 66, 55, {
    hair: "#e8e8f0",
    shirt: "#c04a6a",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .done({
    size: { w: 100, h: 62 },
    theme: "korea",
    islands: [
      { cx: 42, cy: 24, rx: 38, ry: 20 },
      { cx: 60, cy: 53, rx: 18, ry: 7 },
      { cx: 86, cy: 28, rx: 12, ry: 15 },
    ],
    beaches: [{ cx: 88, cy: 40, rx: 8, ry: 4 }],
    start: { x: 20.5, y: 14.5 },
  });
