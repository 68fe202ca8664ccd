import { expect, it } from "vitest";
import { uuidV7Maker } from "./ids";

const UUID_V7 = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// Random bytes from a fixed list, so the counter's start is known.
const fixedRandom =
  (fill: number) =>
  (n: number): Uint8Array =>
    new Uint8Array(n).fill(fill);

const counterOf = (id: string) => parseInt(id.slice(15, 18), 16);
const msOf = (id: string) => parseInt(id.slice(0, 8) + id.slice(9, 13), 16);

it("makes identifiers that differ and increase within one millisecond", () => {
  const make = uuidV7Maker(() => 1_700_000_000_000);
  const ids = [make(), make(), make()];
  expect(new Set(ids).size).toBe(3);
  expect([...ids].sort()).toEqual(ids);
  for (const id of ids) expect(id).toMatch(UUID_V7);
  expect(msOf(ids[0]!)).toBe(1_700_000_000_000);
});

it("starts the counter at a random 0..127 and keeps the last time when the clock goes back", () => {
  let now = 5000;
  const make = uuidV7Maker(() => now, fixedRandom(0xff));
  const first = make();
  expect(counterOf(first)).toBe(0x7f);
  now = 4000;
  const second = make();
  expect(msOf(second)).toBe(5000);
  expect(counterOf(second)).toBe(0x80);
  expect(second > first).toBe(true);
  now = 6000;
  expect(counterOf(make())).toBe(0x7f);
});

it("wraps the counter modulo 4096 within one millisecond", () => {
  const make = uuidV7Maker(() => 1, fixedRandom(0));
  let last = "";
  for (let i = 0; i < 4096; i++) last = make();
  expect(counterOf(last)).toBe(4095);
  expect(counterOf(make())).toBe(0);
});

it("sets the version and variant bits over the random bytes", () => {
  const make = uuidV7Maker(() => 0, fixedRandom(0xff));
  expect(make()).toBe("00000000-0000-707f-bfff-ffffffffffff");
});
