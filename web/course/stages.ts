import type { Stage } from "./types";
import { WORLDS } from "./worlds";

type StageData = Omit<Stage, "levels">;

/** The stages of Neverland; each runs from its `first` level up to the next stage's `first`. */
const STAGE_DATA: readonly StageData[] = [
  {
    id: "w0-newcomer",
    title: "Newcomer",
    level: "Starter",
    first: "w0-hello",
    can: "Você já sabe dizer quem você é: seu nome, sua idade e de onde você vem.",
  },
  {
    id: "w0-explorer",
    title: "Explorer",
    level: "A1, part 1",
    first: "w0-family",
    can: "Você já sabe falar da sua família e da sua casa: quem mora com você, os cômodos e onde cada coisa está.",
  },
  {
    id: "w0-pathfinder",
    title: "Pathfinder",
    level: "A1, part 2",
    first: "w0-routine",
    can: "Você já sabe falar do seu dia: o que você faz, o que você gosta, o que você sabe fazer e o que está fazendo agora.",
  },
  {
    id: "w0-adventurer",
    title: "Adventurer",
    level: "A2, part 1",
    first: "w0-past-be",
    can: "Você já sabe contar o que aconteceu ontem, falar dos seus planos e comparar coisas.",
  },
  {
    id: "w0-hero",
    title: "Hero of Neverland",
    level: "A2, part 2",
    first: "w0-should",
    can: "Você já sabe dar conselhos, contar experiências, pedir informações e dizer como se sente. A ponte é sua!",
  },
];

function deriveStages(worldId: string, data: readonly StageData[]): readonly Stage[] {
  const world = WORLDS.find((w) => w.id === worldId);
  if (world === undefined) throw new Error(`course: no world "${worldId}" for its stages`);
  const ids = world.levels.map((level) => level.id);
  const starts = data.map((stage) => {
    const start = ids.indexOf(stage.first);
    if (start < 0)
      throw new Error(`course: stage "${stage.id}" starts at unknown level "${stage.first}"`);
    return start;
  });
  return data.map((stage, i) => ({
    ...stage,
    levels: ids.slice(starts[i], starts[i + 1] ?? ids.length),
  }));
}

/** Neverland's stages with their derived level lists. */
export const STAGES: readonly Stage[] = deriveStages("w0", STAGE_DATA);

/** The stages of a world: Neverland's, and none for any other world. */
export function stagesOf(worldId: string): readonly Stage[] {
  return worldId === "w0" ? STAGES : [];
}
