import type { Exercise } from "../../types";

export const exercises: readonly Exercise[] = [];
