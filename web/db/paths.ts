// Field paths: walking a document along "a.b.c" and the values found there.

/** Splits a field path; null when it is empty or has an empty name. */
export function splitPath(path: string): string[] | null {
  const parts = path.split(".");
  return parts.some((p) => p === "") ? null : parts;
}

/**
 * Every value where the path ends: objects continue with the named own field, arrays continue
 * with each element (a name is never an array position), anything else ends the walk.
 */
export function walkPath(doc: unknown, parts: readonly string[]): unknown[] {
  const out: unknown[] = [];
  const walk = (node: unknown, i: number): void => {
    if (i === parts.length) {
      out.push(node);
      return;
    }
    if (Array.isArray(node)) {
      for (const el of node) walk(el, i);
      return;
    }
    if (node !== null && typeof node === "object") {
      const name = parts[i]!;
      if (Object.prototype.hasOwnProperty.call(node, name)) {
        walk((node as Record<string, unknown>)[name], i + 1);
      }
    }
  };
  walk(doc, 0);
  return out;
}

/** The one value at a path reached through objects only (an array on the way ends it unfound). */
export function getField(
  doc: unknown,
  parts: readonly string[],
): { exists: boolean; value?: unknown } {
  let node: unknown = doc;
  for (const name of parts) {
    if (
      node === null ||
      typeof node !== "object" ||
      Array.isArray(node) ||
      !Object.prototype.hasOwnProperty.call(node, name)
    ) {
      return { exists: false };
    }
    node = (node as Record<string, unknown>)[name];
  }
  return { exists: true, value: node };
}

/** The values a sort key or an index sees: elements of a final array count one by one. */
export function elementValues(doc: unknown, parts: readonly string[]): unknown[] {
  return walkPath(doc, parts).flatMap((v) => (Array.isArray(v) ? v : [v]));
}

/**
 * Sets an own, enumerable field, as JSON.parse makes them: a plain assignment of "__proto__"
 * would change the object's prototype instead (storing nothing, or worse, reaching a shared one).
 */
export function setOwn(node: Record<string, unknown>, name: string, value: unknown): void {
  Object.defineProperty(node, name, {
    value,
    writable: true,
    enumerable: true,
    configurable: true,
  });
}
