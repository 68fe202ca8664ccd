// Errors of the engine's own checks. Failures of a store itself stay plain errors.

export class NdbError extends Error {
  override readonly name = "NdbError";

  constructor(
    readonly code: string,
    readonly text: string,
  ) {
    super(`${code}: ${text}`);
  }
}
