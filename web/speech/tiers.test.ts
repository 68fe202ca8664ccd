import { createHash } from "node:crypto";
import { afterEach, describe, expect, it } from "vitest";
import { Ndb } from "../db";
import { TEST_BACKENDS } from "../db/test-stores";
import { AUDIO_COLLECTION, documentAudioTier } from "./tiers";

const AT = new Date("2026-12-22T10:00:00.000Z");

describe.each(TEST_BACKENDS)("the page's audio tier on $name", (backend) => {
  let cleanup = () => {};
  afterEach(() => cleanup());

  function freshDb(): Ndb {
    const storage = backend.fresh();
    cleanup = storage.cleanup;
    return new Ndb("tovalune", { store: storage.make() });
  }

  it("keeps the audio as a blob named from the key, and misses an unknown key", async () => {
    const db = freshDb();
    const tier = documentAudioTier(db, () => AT);
    const key = "coral\u0000tutor\u0000Good morning!";
    const mp3 = new Uint8Array([0xff, 0xfb, 0x90, 0x64, 1, 2, 3]);
    expect(await tier.get(key)).toBeNull();
    await tier.put(key, mp3);

    expect(await tier.get(key)).toEqual(mp3);
    expect(await tier.get(`${key} `)).toBeNull();
    const id = createHash("sha256").update(key, "utf8").digest("hex");
    const doc = await db.collection(AUDIO_COLLECTION).get(id);
    expect(doc).toMatchObject({ _id: id, at: AT.toISOString(), ref: { type: "audio/mpeg" } });
    await db.close();
  });

  it("counts a document without a reference as a miss", async () => {
    const db = freshDb();
    const key = "ash\u0000slow\u0000Hello";
    const id = createHash("sha256").update(key, "utf8").digest("hex");
    await db.collection(AUDIO_COLLECTION).upsert({ _id: id, at: AT.toISOString() });
    expect(await documentAudioTier(db).get(key)).toBeNull();
    await db.close();
  });
});
