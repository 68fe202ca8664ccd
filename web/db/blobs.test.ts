import { createHash } from "node:crypto";
import { describe, expect, it, vi } from "vitest";
import { sha256Hex } from "./blobs";
import type { Ndb } from "./ndb";
import { TEST_BACKENDS, eachTestDb, ndbError as err } from "./test-stores";

const hex = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

describe("SHA-256", () => {
  it("gives the same digest through the built-in implementation when Web Crypto is missing", async () => {
    const bytes = new TextEncoder().encode("olá, mundo");
    const withWebCrypto = await sha256Hex(bytes);
    vi.stubGlobal("crypto", undefined);
    try {
      expect(await sha256Hex(bytes)).toBe(withWebCrypto);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(withWebCrypto).toBe(hex(bytes));
  });
});

describe.each(TEST_BACKENDS)("blobs on $name", (backend) => {
  let db: Ndb;

  eachTestDb(backend, (made) => ({ db } = made));

  it("keeps the same bytes in one row under their content address, with the last media type", async () => {
    const bytes = new Uint8Array([0, 1, 2, 250, 255]);
    const first = await db.putBlob(bytes, "audio/mpeg");
    const ref = `sha256:${hex(bytes)}`;
    expect(first).toEqual({ $blob: ref, size: 5, type: "audio/mpeg" });
    // A view into a larger buffer: only its own bytes count.
    const view = new Uint8Array([9, 0, 1, 2, 250, 255, 9]).subarray(1, 6);
    expect(await db.putBlob(view)).toEqual({
      $blob: ref,
      size: 5,
      type: "application/octet-stream",
    });
    expect(await db.putBlob(view.slice().buffer)).toMatchObject({ $blob: ref });
    const stored = await db.tx(false, (v) => v.getBlob(ref));
    expect(stored?.type).toBe("application/octet-stream");
    bytes[0] = 7;
    expect(await db.getBlob(ref)).toEqual(new Uint8Array([0, 1, 2, 250, 255]));
  });

  it("takes texts as UTF-8 and Blobs with their own type", async () => {
    const text = await db.putBlob("ação");
    expect(text).toMatchObject({ size: 6, type: "application/octet-stream" });
    expect(new TextDecoder().decode(await db.getBlob(text))).toBe("ação");
    const file = await db.putBlob(new Blob(["<p>"], { type: "text/html" }));
    expect(file.type).toBe("text/html");
    expect((await db.putBlob(new Blob(["<p>"], { type: "text/html" }), "text/plain")).type).toBe(
      "text/plain",
    );
    const doc = await db.collection("audio").insert({ _id: "x", clip: file });
    expect(doc._v).toBe(1);
    expect((await db.collection("audio").get("x"))?.clip).toEqual(file);
    await expect(db.putBlob(42)).rejects.toThrow(
      err("invalid_request", "blob data must be bytes, a Blob or a string"),
    );
  });

  it("accepts every reference form, refuses others and deletes once", async () => {
    const { $blob } = await db.putBlob("x");
    const bare = $blob.slice("sha256:".length);
    for (const form of [$blob, bare, { $blob }, { $blob: bare, size: 1 }]) {
      expect(new TextDecoder().decode(await db.getBlob(form))).toBe("x");
    }
    const refused = err("invalid_blob_ref", "the blob reference is not sha256:<64 hex>");
    for (const form of [
      bare.toUpperCase(),
      `sha256:${bare.toUpperCase()}`,
      `md5:${bare}`,
      bare.slice(1),
      {},
      7,
    ]) {
      await expect(db.getBlob(form)).rejects.toThrow(refused);
    }
    await expect(db.deleteBlob("SHA256:" + bare)).rejects.toThrow(refused);
    expect(await db.deleteBlob(bare)).toBe(true);
    expect(await db.deleteBlob($blob)).toBe(false);
    await expect(db.getBlob($blob)).rejects.toThrow(err("not_found", `no blob ${$blob}`));
  });
});
