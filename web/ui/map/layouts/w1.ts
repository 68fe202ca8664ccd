import { LayoutWriter, SKIN } from "./writer";

/**
 * Farm Island: the great bridge lands on its west coast; the village street runs east over a
 * causeway to the farm in the pine woods, the shops of the south and the port's islet.
 */
export const FARM_ISLAND = new LayoutWriter()
  .road([0, 27], [66, 27])
  .road([20, 27], [20, 56])
  .road([8, 56], [20, 56])
  .road([36, 8], [36, 27])
  .road([56, 12], [56, 44])
  .road([44, 12], [70, 12])
  .road([44, 44], [70, 44])
  // The village street.
  .door("school", 8, 23, 5, 3, "school")
  .door("library", 14, 23, 5, 3, "library")
  .door("townhall", 23, 23, 6, 3, "w1-townhall")
  .door("market", 30, 23, 5, 3, "w1-market")
  .pad("w1-to", 13, 28)
  .pad("w1-of", 24, 28)
  .pad("w1-for", 34, 28)
  .pad("w1-inon", 46, 28)
  .pad("w1-at", 60, 28)
  // The northern hill.
  .thing("house", 29, 7, 4, 3)
  .thing("signpost", 34, 10)
  .thing("lamp", 39, 10)
  // The farm.
  .door("barn", 46, 8, 5, 3, "w1-farm")
  .door("hotel", 60, 8, 5, 3, "w1-hotel")
  .thing("crops", 44, 15, 2, 2)
  .thing("cow", 47, 17, 2, 1)
  .thing("haystack", 52, 15, 2, 2)
  .thing("horse", 60, 15, 2, 2)
  .thing("pig", 64, 17, 2, 1)
  .thing("scarecrow", 68, 15, 1, 2)
  .thing("crops", 70, 17, 2, 2)
  .thing("cow", 50, 19, 2, 1)
  .thing("sheep", 53, 19)
  .thing("chicken", 60, 20)
  .thing("pig", 63, 20, 2, 1)
  .thing("chicken", 66, 19)
  .thing("sheep", 51, 21)
  .thing("cow", 58, 22, 2, 1)
  .pad("w1-animals", 54, 13)
  // The shops of the south.
  .door("cafe", 45, 40, 5, 3, "w1-cafe")
  .thing("house", 50, 40, 4, 3)
  .door("clothesshop", 59, 40, 5, 3, "w1-tailor")
  .door("fortress", 64, 40, 6, 3, "w1-boss")
  .pad("w1-clothes", 53, 45)
  .pad("w1-jobs", 64, 45)
  // The port's islet.
  .thing("boat", 1, 55, 3, 2)
  .door("port", 9, 52, 5, 3, "port")
  .thing("house", 15, 52, 4, 3)
  .npc("npc-mabel", 17, 20, {
    hair: "#c0c0c8",
    shirt: "#7a5ab0",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-leo", 12, 31, { hair: "#2a1a04", shirt: "#3f8fd5", skin: SKIN.brown, child: true })
  .npc("npc-ada", 27, 30, {
    hair: "#1a1410",
    shirt: "#c03a4a",
    skin: SKIN.dark,
    long: true,
    skirt: true,
  })
  .npc("npc-farmer", 51, 16, {
    hair: "#8a5a2a",
    shirt: "#d04a3a",
    skin: SKIN.tan,
    pants: "#3a5a9a",
  })
  .npc("npc-coco", 62, 31, {
    hair: "#e0a030",
    shirt: "#ffb020",
    skin: SKIN.light,
    long: true,
    child: true,
  })
  .npc("npc-rosa", 48, 47, {
    hair: "#3a1a10",
    shirt: "#ffffff",
    skin: SKIN.tan,
    long: true,
    skirt: true,
  })
  .npc("npc-nia", 66, 47, { hair: "#1a1410", shirt: "#e8f0f8", skin: SKIN.dark, long: true })
  .npc("npc-marlow", 14, 58, {
    hair: "#d8d8d8",
    shirt: "#1a2a5a",
    skin: SKIN.tan,
    pants: "#2a2a3a",
  })
  .done({
    size: { w: 80, h: 66 },
    islands: [
      { cx: 22, cy: 30, rx: 20, ry: 14 },
      { cx: 58, cy: 13, rx: 16, ry: 10 },
      { cx: 58, cy: 45, rx: 16, ry: 11 },
      { cx: 58, cy: 28, rx: 10, ry: 5 },
      { cx: 13, cy: 56, rx: 9, ry: 6 },
      { cx: 34, cy: 8, rx: 8, ry: 5 },
    ],
    start: { x: 6.5, y: 28.5 },
  });
