// Test support: a loopback HTTP proxy in front of a server that fails chosen requests the way a
// network and a busy server do.

import { createServer, request, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

/**
 * "request": lost on the way (502, the server never saw it); "answer": the server took it, its
 * answer was lost (502 after forwarding); "error": the server failed (500, never forwarded).
 */
export type ProxyFault = "request" | "answer" | "error";

export interface FaultProxy {
  url: string;
  /** The next request forwarded fails so. */
  failNext(fault: ProxyFault): void;
  close(): Promise<void>;
}

export async function startFaultProxy(target: string): Promise<FaultProxy> {
  const upstream = new URL(target);
  const faults: ProxyFault[] = [];
  const fail = (res: ServerResponse, status: number) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify({ error: status === 500 ? "internal error" : "bad gateway" }));
  };
  const server = createServer((req: IncomingMessage, res: ServerResponse) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const fault = faults.shift();
      if (fault === "request" || fault === "error") {
        fail(res, fault === "error" ? 500 : 502);
        return;
      }
      const body = Buffer.concat(chunks);
      const headers = {
        ...req.headers,
        host: upstream.host,
        "content-length": String(body.length),
      };
      const out = request(
        {
          hostname: upstream.hostname,
          port: upstream.port,
          path: req.url,
          method: req.method,
          headers,
        },
        (answer) => {
          const parts: Buffer[] = [];
          answer.on("data", (c: Buffer) => parts.push(c));
          answer.on("end", () => {
            if (fault === "answer") {
              fail(res, 502);
              return;
            }
            const h = { ...answer.headers };
            delete h["transfer-encoding"];
            res.writeHead(answer.statusCode ?? 502, h);
            res.end(Buffer.concat(parts));
          });
        },
      );
      out.on("error", () => fail(res, 502));
      out.end(body);
    });
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    failNext: (fault) => void faults.push(fault),
    close: () =>
      new Promise<void>((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}
