// Sign-ins and refreshes per second from 16 connections, beside the status call of the same
// server, on SQLite and (when it can be started) on a throw-away PostgreSQL.
import { call, onPostgres, signInForm, startPlatform } from "./platform.mjs";

const CONNECTIONS = 16;
const SECONDS = Number(process.env.BENCH_SECONDS ?? 5);

/** Runs `once` from 16 workers for the set time; gives calls per second and the failures. */
async function measure(once) {
  let count = 0;
  let failures = 0;
  const end = Date.now() + SECONDS * 1000;
  const started = process.hrtime.bigint();
  await Promise.all(
    Array.from({ length: CONNECTIONS }, async (_, worker) => {
      const state = {};
      while (Date.now() < end) {
        // The server closes a kept-alive connection after 1000 requests or 5 s idle; a request
        // sent on it at that moment is reset and counts as a failure.
        const ok = await once(worker, state).catch(() => false);
        if (ok) count += 1;
        else failures += 1;
      }
    }),
  );
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return { perSecond: count / seconds, failures };
}

async function benchOne(label) {
  const platform = await startPlatform({
    prefix: "tovalune-bench-accounts-",
    sockets: CONNECTIONS,
  });
  const { agent, port } = platform;
  try {
    const { post, exchange, api } = await signInForm(platform);
    for (let w = 0; w < CONNECTIONS; w += 1) await post("sign_up", `bench${w}@example.org`);

    const status = await measure(
      async () => (await call(agent, port, "GET", "/v1/status")).status === 200,
    );
    const signIns = await measure(async (w) => {
      const res = await post("sign_in", `bench${w}@example.org`);
      return res.status === 303;
    });
    const refreshes = await measure(async (w, state) => {
      if (!state.refresh) {
        const tokens = await exchange(await post("sign_in", `bench${w}@example.org`));
        state.refresh = tokens.refresh_token;
      }
      const res = await api("sessions/refresh", { refresh_token: state.refresh });
      if (res.status !== 200) return false;
      state.refresh = JSON.parse(res.body).data.refresh_token;
      return true;
    });
    return { label, status, signIns, refreshes };
  } finally {
    await platform.stop();
  }
}

const runs = [await benchOne("SQLite")];
const onPg = await onPostgres(() => benchOne("PostgreSQL"));
if (onPg) runs.push(onPg);

const fmt = (x) => x.perSecond.toFixed(0).padStart(8);
console.log(`${CONNECTIONS} connections, ${SECONDS} s per row; calls per second (failures)`);
console.log(
  "| Store      | status/s | sign-ins/s | refreshes/s | sign-in ÷ status | refresh ÷ status |",
);
console.log(
  "| ---------- | -------: | ---------: | ----------: | ---------------: | ---------------: |",
);
for (const r of runs) {
  console.log(
    `| ${r.label.padEnd(10)} | ${fmt(r.status)} | ${fmt(r.signIns)} (${r.signIns.failures}) | ${fmt(r.refreshes)} (${r.refreshes.failures}) | ${(r.signIns.perSecond / r.status.perSecond).toFixed(4)} | ${(r.refreshes.perSecond / r.status.perSecond).toFixed(3)} |`,
  );
}
