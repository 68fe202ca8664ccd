import { LayoutWriter, SKIN } from "./writer";

/**
 * Neverland: a storybook archipelago. Two islands in the north joined by bridges over a strait,
 * a long southern island whose road runs east to the great bridge, and a small eastern islet
 * with the lighthouse and the bridge gate.
 */
export const NEVERLAND = new LayoutWriter()
  // Streets, north to south, and the lanes that join them.
  .road([6, 16], [96, 16])
  .road([8, 28], [96, 28])
  .road([8, 16], [8, 28])
  .road([30, 16], [30, 48])
  .road([70, 16], [70, 48])
  .road([32, 48], [108, 48])
  .road([84, 48], [84, 56])
  .road([36, 56], [86, 56])
  // The first street: home, the treehouse and the pirates' wreck.
  .door("home", 12, 12, 4, 3, "settings")
  .thing("signpost", 18, 14)
  .door("treehouse", 22, 11, 4, 4, "w0-treehouse")
  .thing("lamp", 33, 14)
  .door("shipwreck", 36, 12, 5, 3, "w0-ship")
  .door("toyshop", 43, 12, 5, 3, "w0-toyshop")
  .door("mushroom", 62, 12, 4, 3, "w0-mushroom")
  .door("cozyhouse", 74, 11, 4, 4, "w0-home")
  .thing("lamp", 80, 14)
  .door("bakery", 84, 12, 5, 3, "w0-bakery")
  .pad("w0-hello", 21, 17)
  .pad("w0-numbers", 28, 17)
  .pad("w0-be", 33, 17)
  .pad("w0-family", 41, 17)
  .pad("w0-things", 48, 17)
  .pad("w0-there", 58, 17)
  .pad("w0-living", 67, 17)
  .pad("w0-kitchen", 79, 17)
  .pad("w0-bathroom", 91, 17)
  // The second street: play, music and magic.
  .door("playground", 12, 24, 5, 3, "w0-playground")
  .door("tent", 20, 24, 6, 3, "w0-circus")
  .door("musichouse", 34, 24, 5, 3, "w0-musichouse")
  .door("clockhouse", 42, 24, 4, 3, "w0-clock")
  .door("wizard", 60, 23, 4, 4, "w0-wizard")
  .thing("cauldron", 66, 26)
  .door("balloon", 74, 24, 4, 3, "w0-balloon")
  .door("market", 84, 24, 6, 3, "w0-market")
  .thing("dragon", 93, 24, 2, 2)
  .pad("w0-bedroom", 11, 29)
  .pad("w0-routine", 18, 29)
  .pad("w0-questions", 27, 29)
  .pad("w0-food", 34, 29)
  .pad("w0-can", 40, 29)
  .pad("w0-play", 47, 29)
  .pad("w0-now", 56, 29)
  .pad("w0-music", 66, 29)
  .pad("w0-time", 74, 29)
  .pad("w0-past-be", 80, 29)
  .pad("w0-past", 91, 29)
  // The southern island and the eastern islet, on the road to the great bridge.
  .door("healer", 36, 44, 5, 3, "w0-healer")
  .door("inn", 44, 44, 5, 3, "w0-inn")
  .thing("house", 54, 44, 4, 3)
  .thing("house", 78, 44, 4, 3)
  .thing("lamp", 88, 46)
  .door("lighthouse", 99, 43, 3, 4, "w0-lighthouse")
  .door("gatehouse", 104, 44, 4, 3, "w0-boss")
  .pad("w0-irregular", 35, 49)
  .pad("w0-future", 42, 49)
  .pad("w0-compare", 52, 49)
  .pad("w0-much", 60, 49)
  .pad("w0-should", 66, 49)
  .pad("w0-ever", 76, 49)
  .pad("w0-places", 94, 49)
  // The southern shore above the beach.
  .thing("toadstool", 40, 54)
  .thing("house", 50, 52, 4, 3)
  .thing("treasure", 60, 53, 2, 1)
  .thing("house", 64, 52, 4, 3)
  .thing("bench", 76, 54, 2, 1)
  .pad("w0-feelings", 56, 57)
  .pad("w0-if", 68, 57)
  // The people of Neverland.
  .npc("npc-dotty", 17, 20, {
    hair: "#e0a030",
    shirt: "#ff7ab0",
    skin: SKIN.light,
    long: true,
    skirt: true,
    child: true,
  })
  .npc("npc-pip", 26, 19, { hair: "#3a7a2a", shirt: "#7fd04a", skin: SKIN.light, child: true })
  .npc("npc-pepper", 39, 20, {
    hair: "#b03020",
    shirt: "#2a2a3a",
    skin: SKIN.tan,
    pants: "#6a3a1a",
  })
  .npc("npc-jojo", 47, 20, { hair: "#2a1a04", shirt: "#f08a20", skin: SKIN.brown, child: true })
  .npc("npc-granny", 65, 19, {
    hair: "#e8e8f0",
    shirt: "#c04a6a",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-toast", 77, 20, { hair: "#d8b060", shirt: "#a0a8b8", skin: SKIN.tan, pants: "#5a4a7a" })
  .npc("npc-bun", 88, 19, { hair: "#f0f0f0", shirt: "#ffffff", skin: SKIN.light, pants: "#3a3a4a" })
  .npc("npc-zuzu", 15, 31, {
    hair: "#ff6ab0",
    shirt: "#5ad0e0",
    skin: SKIN.tan,
    long: true,
    child: true,
  })
  .npc("npc-melody", 37, 31, {
    hair: "#8a3ad0",
    shirt: "#ffd23a",
    skin: SKIN.brown,
    long: true,
    skirt: true,
  })
  .npc("npc-tick", 45, 31, {
    hair: "#6a6a7a",
    shirt: "#c09040",
    skin: SKIN.light,
    pants: "#3a2a1a",
  })
  .npc("npc-marina", 41, 33, {
    hair: "#20a0a0",
    shirt: "#2a6ad0",
    skin: SKIN.tan,
    long: true,
    skirt: true,
  })
  .npc("npc-skye", 78, 31, {
    hair: "#f0d070",
    shirt: "#8ac8ff",
    skin: SKIN.light,
    long: true,
    child: true,
  })
  .npc("npc-fern", 39, 51, { hair: "#5a3a22", shirt: "#f0f4f0", skin: SKIN.brown, long: true })
  .npc("npc-mop", 48, 51, { hair: "#8a6a4a", shirt: "#4a8a5a", skin: SKIN.light, pants: "#2a3a5a" })
  .npc("npc-finn", 56, 51, { hair: "#d06a20", shirt: "#2ecc8f", skin: SKIN.light, child: true })
  .npc("npc-luna", 74, 51, {
    hair: "#1a1a3a",
    shirt: "#5a4ab0",
    skin: SKIN.light,
    long: true,
    skirt: true,
  })
  .npc("npc-bibi", 91, 51, {
    hair: "#2a1a04",
    shirt: "#ff5a5a",
    skin: SKIN.dark,
    long: true,
    child: true,
  })
  .npc("npc-gus", 103, 51, { hair: "#d0d0d0", shirt: "#3a5a8a", skin: SKIN.tan, pants: "#3a3a3a" })
  .done({
    size: { w: 110, h: 64 },
    islands: [
      { cx: 28, cy: 20, rx: 24, ry: 16 },
      { cx: 78, cy: 20, rx: 22, ry: 14 },
      { cx: 62, cy: 50, rx: 34, ry: 11 },
      { cx: 103, cy: 47, rx: 6, ry: 6 },
    ],
    beaches: [{ cx: 62, cy: 59, rx: 16, ry: 3 }],
    start: { x: 19.5, y: 16.5 },
  });
