#!/usr/bin/env bash
# `make run`: starts the local application server (when built) and then the app on local data.
set -euo pipefail
cd "$(dirname "$0")/.."
server="build/cmake/server/tovalune-server"
app="build/cmake/native/tovalune"
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -x "$server" ]; then
  "$server" --listen 127.0.0.1:8787 --data "${XDG_DATA_HOME:-$HOME/.local/share}/tovalune-server" &
  server_pid=$!
  # The server listens once its speech and transcription engines are tried; the app asks for
  # its status at start, so wait for it (up to 30 s, and not after it has exited).
  for _ in $(seq 150); do
    (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.2
  done
fi
"$app" "$@"
