import { STAGES } from "./stages";
import type { LevelBand } from "./types";
import { WORLDS } from "./worlds";

function stageLevels(...stageIds: readonly string[]): string[] {
  return stageIds.flatMap((id) => {
    const stage = STAGES.find((s) => s.id === id);
    if (stage === undefined) throw new Error(`course: no stage "${id}" for a level band`);
    return stage.levels;
  });
}

function worldLevels(...worldIds: readonly string[]): string[] {
  return worldIds.flatMap((id) => {
    const world = WORLDS.find((w) => w.id === id);
    if (world === undefined) throw new Error(`course: no world "${id}" for a level band`);
    return world.levels.map((level) => level.id);
  });
}

/** The steps of the level estimate, from first words to advanced. */
export const LEVEL_BANDS: readonly LevelBand[] = [
  {
    level: "Starter",
    name: "First words",
    can: "Você está nas primeiras palavras: cumprimentos, seu nome, números e cores.",
    levels: stageLevels("w0-newcomer"),
    pass: 0.8,
  },
  {
    level: "A1",
    name: "Beginner",
    can: "Você entende e usa frases simples do dia a dia, e consegue se apresentar.",
    levels: stageLevels("w0-explorer", "w0-pathfinder"),
    pass: 0.8,
  },
  {
    level: "A2",
    name: "Elementary",
    can: "Você se vira em situações comuns: compras, direções, rotina e planos simples.",
    levels: [...stageLevels("w0-adventurer", "w0-hero"), ...worldLevels("w1", "w2")],
    pass: 0.55,
  },
  {
    level: "B1",
    name: "Intermediate",
    can: "Você conversa sobre trabalho, viagens e assuntos conhecidos, e explica o que pensa.",
    levels: worldLevels("w3"),
    pass: 0.8,
  },
  {
    level: "B2",
    name: "Upper intermediate",
    can: "Você conversa com naturalidade sobre quase tudo, e defende uma opinião com detalhes.",
    levels: worldLevels("w4", "w5"),
    pass: 0.8,
  },
  {
    level: "C1",
    name: "Advanced",
    can: "Você usa o inglês com fluidez no trabalho e nos estudos.",
    levels: [],
    pass: 0.8,
  },
];
