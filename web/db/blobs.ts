// Blobs: binary data kept outside documents under the SHA-256 content address of its bytes.

import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex } from "@noble/hashes/utils.js";
import { NdbError } from "./errors";
import { isPlainObject } from "./filter";

/** What `putBlob` gives and a document keeps. */
export interface BlobRef {
  $blob: string;
  size: number;
  type: string;
}

const OCTETS = "application/octet-stream";
const REF = /^(?:sha256:)?([0-9a-f]{64})$/;

/** The bytes and media type of data given to `putBlob` (bytes are always a copy). */
export async function blobContent(
  data: unknown,
  type?: string,
): Promise<{ bytes: Uint8Array; type: string }> {
  if (typeof data === "string")
    return { bytes: new TextEncoder().encode(data), type: type || OCTETS };
  if (typeof Blob !== "undefined" && data instanceof Blob) {
    return { bytes: new Uint8Array(await data.arrayBuffer()), type: type || data.type || OCTETS };
  }
  if (data instanceof ArrayBuffer)
    return { bytes: new Uint8Array(data.slice(0)), type: type || OCTETS };
  if (ArrayBuffer.isView(data)) {
    const view = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    return { bytes: view.slice(), type: type || OCTETS };
  }
  throw new NdbError("invalid_request", "blob data must be bytes, a Blob or a string");
}

/**
 * Lowercase hex SHA-256 by Web Crypto; pages without it (Web Crypto exists only in secure
 * contexts) and failing digests fall back to the audited @noble/hashes implementation.
 */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (subtle) {
    try {
      const digest = await subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>);
      return bytesToHex(new Uint8Array(digest));
    } catch {
      // Fall through to the built-in implementation.
    }
  }
  return bytesToHex(sha256(bytes));
}

/** The reference "sha256:" + hex of a text with or without the prefix, or of an object's `$blob`. */
export function blobRef(given: unknown): string {
  const text = isPlainObject(given) ? given.$blob : given;
  const m = typeof text === "string" ? REF.exec(text) : null;
  if (!m) throw new NdbError("invalid_blob_ref", "the blob reference is not sha256:<64 hex>");
  return `sha256:${m[1]}`;
}
