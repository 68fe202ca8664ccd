// Document identifiers: version 7 UUIDs that increase in the order they are made.

export type RandomBytes = (n: number) => Uint8Array;

/** The platform's cryptographic generator, or a general one where none exists. */
export const cryptoRandomBytes: RandomBytes = (n) => {
  const out = new Uint8Array(n);
  if (globalThis.crypto?.getRandomValues) return globalThis.crypto.getRandomValues(out);
  for (let i = 0; i < n; i++) out[i] = Math.floor(Math.random() * 256);
  return out;
};

/**
 * An identifier function: the millisecond time (never going back) and a 12-bit counter that
 * starts at a random 0..127 in each new millisecond and counts up within it, modulo 4096.
 */
export function uuidV7Maker(
  now: () => number,
  random: RandomBytes = cryptoRandomBytes,
): () => string {
  let lastMs = -1;
  let counter = 0;
  return () => {
    const ms = Math.floor(now());
    if (ms <= lastMs) {
      counter = (counter + 1) % 4096;
    } else {
      lastMs = ms;
      counter = random(1)[0]! & 0x7f;
    }
    const b = random(16);
    let t = lastMs;
    for (let i = 5; i >= 0; i--) {
      b[i] = t % 256;
      t = Math.floor(t / 256);
    }
    b[6] = 0x70 | (counter >> 8);
    b[7] = counter & 0xff;
    b[8] = 0x80 | (b[8]! & 0x3f);
    const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
  };
}
