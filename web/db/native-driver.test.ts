import { expect, it } from "vitest";
import { nativeConnect, type ShellBridge } from "./native-driver";

// A stand-in for the shell's bridge that records the commands and answers like the native side.
function fakeShell(replies: Record<string, unknown>) {
  const calls: [string, unknown][] = [];
  const shell: ShellBridge = {
    invoke: async (command, args) => {
      calls.push([command, args]);
      if (command === "ndb_run" && (args as { sql: string }).sql === "BAD")
        throw 'near "BAD": syntax error';
      return replies[command] ?? null;
    },
  };
  return { shell, calls };
}

it("adopts the default database, opens, and carries bytes as {$bytes} both ways", async () => {
  const { shell, calls } = fakeShell({
    ndb_adopt: true,
    ndb_all: [{ type: "t", data: { $bytes: "AAEC" }, n: 1 }],
  });
  const driver = await nativeConnect(shell)("tovalune-u1");
  const rows = await driver.all("SELECT type, data FROM ndb_blobs WHERE ref = ?", ["r"]);
  await driver.run("INSERT INTO x VALUES (?, ?, ?)", [new Uint8Array([0, 1, 2]), "s", null]);
  await driver.close();
  expect(rows).toEqual([{ type: "t", data: new Uint8Array([0, 1, 2]), n: 1 }]);
  expect(calls).toEqual([
    ["ndb_adopt", { from: "tovalune", to: "tovalune-u1" }],
    ["ndb_open", { name: "tovalune-u1" }],
    ["ndb_all", { sql: "SELECT type, data FROM ndb_blobs WHERE ref = ?", params: ["r"] }],
    ["ndb_run", { sql: "INSERT INTO x VALUES (?, ?, ?)", params: [{ $bytes: "AAEC" }, "s", null] }],
    ["ndb_close", {}],
  ]);
});

it("passes a bridge rejection on as it came", async () => {
  const { shell } = fakeShell({});
  const driver = await nativeConnect(shell)("tovalune");
  await expect(driver.run("BAD", [])).rejects.toBe('near "BAD": syntax error');
});

it("sends objects and arrays as their own JSON text, and refuses a lone surrogate by name", async () => {
  const { shell, calls } = fakeShell({});
  const driver = await nativeConnect(shell)("tovalune");
  await driver.run("INSERT INTO x VALUES (?, ?, ?)", [
    { z: 1, a: [2, { y: 3, b: 4 }] },
    [1, "a"],
    5,
  ]);
  expect(calls.at(-1)).toEqual([
    "ndb_run",
    {
      sql: "INSERT INTO x VALUES (?, ?, ?)",
      params: ['{"z":1,"a":[2,{"y":3,"b":4}]}', '[1,"a"]', 5],
    },
  ]);
  const sent = calls.length;
  await expect(driver.run("INSERT INTO x VALUES (?)", ["a\ud800b"])).rejects.toThrow(
    "invalid_value: a lone UTF-16 surrogate cannot be sent to the database",
  );
  expect(calls.length).toBe(sent);
});

it("opens without adopting when told not to", async () => {
  const { shell, calls } = fakeShell({ ndb_adopt: true });
  await nativeConnect(shell, { adopt: false })("bench");
  expect(calls).toEqual([["ndb_open", { name: "bench" }]]);
});
