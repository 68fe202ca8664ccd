// Cursors: opaque base64url texts of a row's position, bound to their query by a hash.

import { base64ToBytes, bytesToBase64 } from "./bridge-bytes";
import { canonicalJson } from "./canonical";
import { NdbError } from "./errors";
import { isPlainObject } from "./filter";
import { Kind, kindOf, parseTime, timeText } from "./values";

/** A row's place in the order: its sort values (undefined when missing), `_id` and seq. */
export interface Position {
  values: unknown[];
  id: string;
  seq: number;
}

export interface DecodedCursor extends Position {
  hash: string;
  /** The clock of the first page, when the cursor carries one. */
  t?: number;
}

export interface SortKey {
  path: string;
  dir: 1 | -1;
}

const FNV_OFFSET = 0xcbf29ce484222325n;
const FNV_PRIME = 0x100000001b3n;
const MASK = 0xffffffffffffffffn;

/** 64-bit FNV-1a over the UTF-8 bytes of a text, as 16 lowercase hex digits. */
export function fnv1a64(text: string): string {
  let h = FNV_OFFSET;
  for (const byte of new TextEncoder().encode(text)) {
    h ^= BigInt(byte);
    h = (h * FNV_PRIME) & MASK;
  }
  return h.toString(16).padStart(16, "0");
}

/** The hash that binds a cursor to the filter as given and to the sort. */
export function queryHash(query: unknown, sort: readonly SortKey[]): string {
  let text = canonicalJson(query ?? null);
  for (const key of sort) text += `|${key.path}${key.dir === -1 ? "-" : ""}`;
  return fnv1a64(text);
}

function base64url(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");
}

function fromBase64url(text: string): string | null {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const std = text.replace(/-/g, "+").replace(/_/g, "/");
  try {
    const bytes = base64ToBytes(std + "=".repeat((4 - (std.length % 4)) % 4));
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

/** A cursor's text: the base64url form of its JSON body. */
export function cursorText(body: Record<string, unknown>): string {
  return base64url(JSON.stringify(body));
}

/** The JSON body of a cursor text, or null when the text is not base64url JSON. */
export function cursorBody(text: string): unknown {
  const json = fromBase64url(text);
  if (json === null) return null;
  try {
    return JSON.parse(json);
  } catch {
    return null;
  }
}

// A sort value as the cursor holds it: plain JSON, time values in their canonical text.
function cursorValue(v: unknown, isId: boolean): unknown[] {
  if (v === undefined) return [0];
  if (kindOf(v, isId) === Kind.time) return [1, timeText(parseTime(v as string)!)];
  return [1, v];
}

export function encodeCursor(pos: Position, sort: readonly SortKey[], hash: string, t: number) {
  const s = pos.values.map((v, i) => cursorValue(v, sort[i]?.path === "_id"));
  return cursorText({ s, i: pos.id, p: pos.seq, h: hash, t });
}

/** Decodes a cursor and checks it against the query's hash and number of sort keys. */
export function decodeCursor(text: string, hash: string, sortKeys: number): DecodedCursor {
  const body = cursorBody(text);
  if (!isPlainObject(body)) throw new NdbError("cursor_invalid", "bad cursor");
  const s = Array.isArray(body.s) ? body.s : [];
  if (body.h !== hash || s.length !== sortKeys) {
    throw new NdbError(
      "cursor_mismatch",
      "the cursor was made for a different where, sort or collection pattern",
    );
  }
  return {
    values: s.map((e: unknown) => (Array.isArray(e) && e.length === 2 ? e[1] : undefined)),
    id: typeof body.i === "string" ? body.i : "",
    seq: typeof body.p === "number" ? body.p : 0,
    hash,
    t: typeof body.t === "number" ? body.t : undefined,
  };
}
