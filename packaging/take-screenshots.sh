#!/usr/bin/env bash
# Takes the screenshots of the AppStream metadata from the built app and server on a headless
# display, with fresh data folders, into packaging/screenshots/.
# Usage: bash scripts/with-display.sh bash packaging/take-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
server="build/cmake/server/tovalune-server"
app="build/cmake/native/tovalune"
out="packaging/screenshots"
[ -n "${DISPLAY:-}" ] || { echo "take-screenshots: run under scripts/with-display.sh" >&2; exit 2; }
tmp="$(mktemp -d -t tovalune-shots.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

"$server" --listen 127.0.0.1:0 --data "$tmp/server" >"$tmp/server.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 300); do
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/server.log")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "take-screenshots: the server did not start: $(cat "$tmp/server.log")" >&2; exit 1; }

# A window manager, so the window gets the size asked for.
command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & pids+=($!); }
XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" "$app" --api-url="http://127.0.0.1:$port" \
  >"$tmp/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
window="$(timeout 60 xdotool search --sync --onlyvisible --pid "$app_pid" | head -1)"
xdotool windowsize "$window" 1280 800
# The splash gives way to the first screen; let it settle.
sleep "${SETTLE_SECONDS:-6}"
mkdir -p "$out"
import -window "$window" "$out/map.png"
# The first lesson, from the map's Play button.
xdotool mousemove --window "$window" 473 249 click 1
sleep "${SETTLE_SECONDS:-6}"
import -window "$window" "$out/lesson.png"
identify "$out/map.png" "$out/lesson.png"
