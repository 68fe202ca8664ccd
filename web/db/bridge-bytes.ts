// Bytes on the native bridge travel as {"$bytes": standard padded Base64}.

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

/** Wraps every byte-array parameter; everything else passes as it is. */
export function toBridgeParams(params: readonly unknown[]): unknown[] {
  return params.map((p) => (p instanceof Uint8Array ? { $bytes: bytesToBase64(p) } : p));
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
