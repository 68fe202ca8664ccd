/** Shapes of the course: static data compiled into the front end. */

export type ExerciseKind = "choice" | "listen" | "speak" | "write";

interface ExerciseBase {
  /** Unique across the whole course; stored in the learner's documents, so it never changes. */
  readonly id: string;
  readonly kind: ExerciseKind;
  /** The instruction line shown above the exercise. */
  readonly prompt: string;
  readonly sentence: string;
  readonly answer: string;
  /** One short line on the rule or the words, shown once the answer has been judged. */
  readonly explain: string;
}

export interface ChoiceExercise extends ExerciseBase {
  readonly kind: "choice";
  /** Exactly three options, shown in this stored order. */
  readonly options: readonly string[];
  /** The Portuguese meaning of the sentence with the gap filled (absent for British/American choices). */
  readonly hint?: string;
}

export interface ListenExercise extends ExerciseBase {
  readonly kind: "listen";
  readonly hint?: string;
}

export interface SpeakExercise extends ExerciseBase {
  readonly kind: "speak";
  readonly hint?: string;
}

export interface WriteExercise extends ExerciseBase {
  readonly kind: "write";
  /** Other translations that count as right. */
  readonly accept: readonly string[];
}

export type Exercise = ChoiceExercise | ListenExercise | SpeakExercise | WriteExercise;

export type LevelKind = "lesson" | "talk" | "boss";

export interface Level {
  readonly id: string;
  readonly title: string;
  readonly kind: LevelKind;
  readonly exercises: readonly Exercise[];
  /** Talk and boss levels only: the talk topic played there. */
  readonly topicId?: string;
}

export interface World {
  readonly id: string;
  readonly title: string;
  readonly levels: readonly Level[];
}

export interface Stage {
  readonly id: string;
  readonly title: string;
  /** Display text of the stage's level, such as "A1, part 1". */
  readonly level: string;
  /** Id of the stage's first level. */
  readonly first: string;
  /** A Portuguese can-do sentence. */
  readonly can: string;
  /** Derived: the first world's level ids from `first` up to the next stage's `first`. */
  readonly levels: readonly string[];
}

export interface LevelBand {
  readonly level: string;
  readonly name: string;
  readonly can: string;
  readonly levels: readonly string[];
  /** Fraction of the band's full score that counts as complete; 0.8 when absent. */
  readonly pass?: number;
}

export interface PlaceWord {
  readonly word: string;
  readonly meaning: string;
  readonly sentences: readonly string[];
  readonly tip?: string;
}
