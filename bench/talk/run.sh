#!/usr/bin/env bash
# Talk benchmark: the offline coach's reply and report per call on a 12-turn talk, beside the
# status call on the same server (the floor of an HTTP round trip). Uses the built server on a
# free loopback port and writes its table into bench/README.md under "Talks". Builds nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
server="build/cmake/server/tovalune-server"
[ -x "$server" ] || { echo "bench/talk: build $server first (make build)" >&2; exit 1; }

tmp="$(mktemp -d -t tovalune-bench-talk.XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
"$server" --listen "127.0.0.1:$port" --data "$tmp/data" --coach offline >"$tmp/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 200); do
  curl -sf "http://127.0.0.1:$port/v1/status" >/dev/null 2>&1 && break
  sleep 0.05
done

node bench/talk/bench.mjs --url "http://127.0.0.1:$port" --readme bench/README.md
