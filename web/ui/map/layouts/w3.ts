import { LayoutWriter, SKIN } from "./writer";

/**
 * London: a city grid on both banks of its river, three bridges across it, the palace on the
 * south bank and the airport beyond the southern terraces.
 */
export const LONDON = new LayoutWriter()
  .road([20, 7], [60, 7])
  .road([4, 14], [76, 14])
  .road([4, 33], [76, 33])
  .road([12, 40], [40, 40])
  .road([12, 14], [12, 40])
  .road([40, 7], [40, 40])
  .road([66, 14], [66, 33])
  // North of the river.
  .thing("house", 8, 42, 3, 2)
  .thing("house", 34, 43, 3, 2)
  .door("customs", 14, 10, 5, 3, "w3-border")
  .door("tube", 20, 10, 4, 3, "w3-tube")
  .door("market", 25, 10, 5, 3, "w3-market")
  .door("tearoom", 32, 10, 5, 3, "w3-tea")
  .door("station", 46, 10, 6, 3, "w3-station")
  .door("pub", 54, 10, 5, 3, "w3-pub")
  .door("cornershop", 60, 10, 5, 3, "w3-shop")
  .pad("w3-smalltalk", 18, 15)
  .pad("w3-polite", 24, 15)
  .pad("w3-british", 31, 15)
  .pad("w3-transport", 37, 15)
  .pad("w3-perfect", 52, 15)
  .thing("lamp", 10, 17)
  .thing("phonebox", 20, 17)
  .thing("postbox", 30, 17)
  .thing("statue", 36, 17)
  .thing("clocktower", 43, 16, 2, 3)
  .thing("phonebox", 56, 17)
  .thing("lamp", 64, 17)
  // The south bank.
  .thing("lamp", 18, 26)
  .thing("bench", 26, 26, 2, 1)
  .thing("lamp", 38, 27)
  .thing("phonebox", 48, 26)
  .thing("bench", 52, 26, 2, 1)
  .thing("postbox", 62, 26)
  .door("westend", 14, 29, 5, 3, "w3-theatre")
  .door("museum", 20, 29, 6, 3, "w3-museum")
  .door("bnb", 28, 29, 4, 3, "w3-bnb")
  .door("chemist", 33, 29, 5, 3, "w3-chemist")
  .thing("wheel", 43, 28, 3, 4)
  .door("chippy", 48, 29, 5, 3, "w3-chippy")
  .door("palace", 56, 29, 7, 3, "w3-boss")
  .pad("w3-shopping", 20, 34)
  .pad("w3-directions", 36, 34)
  .pad("w3-time", 46, 34)
  .pad("w3-food", 54, 34)
  .thing("busstop", 26, 35, 2, 1)
  .thing("busstop", 46, 36, 2, 1)
  // The southern terraces and the airport.
  .thing("terrace", 16, 36, 4, 2)
  .door("airport", 22, 36, 6, 3, "airport")
  .thing("plane", 30, 37, 4, 3)
  .thing("terrace", 44, 38, 4, 2)
  .thing("castle", 52, 36, 4, 3)
  .thing("terrace", 58, 36, 4, 2)
  .npc("npc-poppy", 16, 18, {
    hair: "#f0c040",
    shirt: "#e04a8a",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-reggie", 24, 18, {
    hair: "#5a3a22",
    shirt: "#3a6a3a",
    skin: SKIN.light,
    pants: "#2a2a3a",
  })
  .npc("npc-nigel", 33, 19, {
    hair: "#8a8a8a",
    shirt: "#2a3a6a",
    skin: SKIN.light,
    pants: "#3a3a3a",
  })
  .npc("npc-nell", 50, 18, {
    hair: "#a8413a",
    shirt: "#f0e0b0",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-arthur", 58, 19, {
    hair: "#e0e0e0",
    shirt: "#7a2a2a",
    skin: SKIN.tan,
    pants: "#2a2a3a",
  })
  .npc("npc-singh", 62, 18, {
    hair: "#1a1410",
    shirt: "#3f8fd5",
    skin: SKIN.brown,
    pants: "#3a3a4a",
  })
  .npc("npc-hugo", 16, 27, {
    hair: "#c08a3a",
    shirt: "#2a2a3a",
    skin: SKIN.light,
    pants: "#5a4a3a",
  })
  .npc("npc-ollie", 22, 27, { hair: "#5a3a22", shirt: "#ffb020", skin: SKIN.light, child: true })
  .npc("npc-whitby", 30, 27, {
    hair: "#d8d0e0",
    shirt: "#8a5ab0",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-priya", 35, 27, { hair: "#1a1410", shirt: "#f0f4f8", skin: SKIN.brown, long: true })
  .npc("npc-imogen", 56, 27, {
    hair: "#2a1a10",
    shirt: "#2ecc8f",
    skin: SKIN.dark,
    long: true,
    skirt: true,
  })
  .done({
    size: { w: 80, h: 48 },
    theme: "city",
    islands: [
      { cx: 40, cy: 22, rx: 37, ry: 20 },
      { cx: 22, cy: 42, rx: 16, ry: 5 },
    ],
    rivers: [{ y: 23, width: 3 }],
    start: { x: 19.5, y: 14.5 },
  });
