// Bytes on the native bridge travel as {"$bytes": standard padded Base64}.

import { holdsLoneSurrogate } from "./canonical";
import { NdbError } from "./errors";

export interface BridgeBytes {
  $bytes: string;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let bin = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) {
    bin += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(bin);
}

export function base64ToBytes(text: string): Uint8Array {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

// One parameter as the bridge takes it. Objects and arrays go as their own compact JSON text
// (which escapes lone surrogates), since the shell's JSON reader sorts object keys; a lone
// surrogate in a text would make the whole message unreadable there, so it fails here, by name.
function toBridgeParam(p: unknown): unknown {
  if (p instanceof Uint8Array) return { $bytes: bytesToBase64(p) };
  if (isBridgeBytes(p)) return p;
  if (p !== null && typeof p === "object") return JSON.stringify(p);
  if (typeof p === "string" && holdsLoneSurrogate(p)) {
    throw new NdbError("invalid_value", "a lone UTF-16 surrogate cannot be sent to the database");
  }
  return p;
}

/**
 * Wraps every byte-array parameter, and gives every other object or array as its compact JSON
 * text; everything else passes as it is.
 */
export function toBridgeParams(params: readonly unknown[]): unknown[] {
  return params.map(toBridgeParam);
}

function isBridgeBytes(v: unknown): v is BridgeBytes {
  return (
    v !== null &&
    typeof v === "object" &&
    !Array.isArray(v) &&
    typeof (v as { $bytes?: unknown }).$bytes === "string"
  );
}

/** Turns every {"$bytes"} column value of a row back into bytes. */
export function fromBridgeRow(row: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(row)) out[k] = isBridgeBytes(v) ? base64ToBytes(v.$bytes) : v;
  return out;
}
