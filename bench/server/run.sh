#!/usr/bin/env bash
# Server benchmark: speech latency (cold and cached), transcription speed and requests per
# second under concurrent load. Uses the built server, talks to it on loopback only, and
# writes its table into bench/README.md under "Server". Builds nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
server="build/cmake/server/tovalune-server"
[ -x "$server" ] || { echo "bench/server: build $server first (make build)" >&2; exit 1; }

tmp="$(mktemp -d -t tovalune-bench-server.XXXXXX)"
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
for _ in $(seq 1 200); do
  curl -sf "http://127.0.0.1:$port/v1/status" >/dev/null 2>&1 && break
  sleep 0.05
done

# The in-process floor of cold speech, built here from its one file.
g++ -O2 -std=c++20 bench/server/speech_floor.cpp -o "$tmp/speech_floor" -lespeak-ng -lmp3lame

node bench/server/bench.mjs --url "http://127.0.0.1:$port" --clip "$tmp/clip.wav" \
  --work "$tmp" --floor "$tmp/speech_floor" --readme bench/README.md

# The crowd and the floor: its own runner, writing its own table.
bash bench/server/load.sh
