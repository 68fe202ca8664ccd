#!/usr/bin/env bash
# `make run`: starts the local application server with its account platform (when built) and
# then the app, signed in through that platform.
set -euo pipefail
cd "$(dirname "$0")/.."
server="build/cmake/server/tovalune-server"
app="build/cmake/native/tovalune"
listen="${TOVALUNE_LISTEN:-127.0.0.1:8787}"
data="${XDG_DATA_HOME:-$HOME/.local/share}/tovalune-server"
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT
platform_args=()
if [ -x "$server" ]; then
  # The app's instance on the platform, registered once; its keys (the secret one included) stay
  # in the server's data folder, readable by this user only.
  instance="$data/app-instance.txt"
  if [ ! -s "$instance" ]; then
    mkdir -p "$data" && chmod 700 "$data"
    (umask 077 && "$server" --listen "$listen" --data "$data" --accounts on --new-instance >"$instance.new")
    mv "$instance.new" "$instance"
  fi
  key="$(sed -n 's/^publishable key //p' "$instance")"
  if [ -z "$key" ]; then
    echo "run-local: no publishable key in $instance; remove it to register the app again" >&2
    exit 1
  fi
  "$server" --listen "$listen" --data "$data" --accounts on &
  server_pid=$!
  # The server listens once its speech and transcription engines are tried; the app asks for
  # its status at start, so wait for it (up to 30 s, and not after it has exited).
  for _ in $(seq 150); do
    (exec 3<>"/dev/tcp/${listen%:*}/${listen##*:}") 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.2
  done
  platform_args=(--api-url "http://$listen" --publishable-key "$key"
    --platform-url "http://$listen" --account-url "http://$listen")
fi
"$app" "${platform_args[@]}" "$@"
