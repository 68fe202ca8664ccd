// Three devices of one account over real SQLite files, the app's own writers, random syncs through
// a server stand-in that fails requests and loses answers: at the end they all hold the same.

import { describe, it } from "vitest";
import { ApiError } from "../api";
import { FakeSyncServer } from "../sync/test-server";
import {
  convergenceSeeds,
  runConvergence,
  type ConvergenceServer,
  type SyncFault,
} from "./syncConvergenceRun";

function standIn(): ConvergenceServer {
  const server = new FakeSyncServer();
  const faults: SyncFault[] = [];
  return {
    send: (cursor, changes) => {
      const now = faults.shift();
      if (now === "request") return Promise.reject(new ApiError(502, "the request was lost"));
      if (now === "answer" || now === "error")
        server.failNext(now === "answer" ? "after" : "before");
      return server.send(cursor, changes);
    },
    failNext: (next) => void faults.push(next),
    documents: () => Promise.resolve([...server.docs.values()]),
  };
}

describe("sync across three devices", () => {
  it.each(convergenceSeeds())("converges under failures (seed %i)", async (seed) => {
    await runConvergence({ seed, rounds: 240, server: standIn() });
  });
});
