#!/usr/bin/env bash
# The server under a crowd (64 clients, a mix of every endpoint) and with 8 clients beside its
# floor of 8 engines side by side. Uses the built server and floor, talks to them on loopback
# only, and writes its tables into bench/README.md under "Server under load". Builds nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
server="build/cmake/server/tovalune-server"
floor="build/cmake/bench/server/tovalune_engine_floor"
for program in "$server" "$floor"; do
  [ -x "$program" ] || { echo "bench/server: build $program first (make build)" >&2; exit 1; }
done

tmp="$(mktemp -d -t tovalune-bench-load.XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A 3 s clip as the microphone makes it: 16 kHz mono 16-bit WAV.
espeak-ng -v en-us+m3 -s 140 -w "$tmp/said.wav" "I would like a ticket to London please"
sox "$tmp/said.wav" -r 16000 -c 1 -b 16 "$tmp/padded.wav" pad 0.3 3
sox "$tmp/padded.wav" "$tmp/clip.wav" trim 0 3

port="$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')"
"$server" --listen "127.0.0.1:$port" --data "$tmp/data" >"$tmp/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 400); do
  curl -sf "http://127.0.0.1:$port/v1/status" >/dev/null 2>&1 && break
  sleep 0.05
done

node bench/server/load.mjs --url "http://127.0.0.1:$port" --clip "$tmp/clip.wav" \
  --floor "$floor" --readme bench/README.md "$@"
