#!/usr/bin/env bash
# Runs a command with a private headless X display, a private session bus and an unlocked
# Secret Service keyring, so tests never touch the learner's desktop.
set -euo pipefail

tmp="$(mktemp -d -t tovalune-session.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A display server still going away would remove the socket of the next session's server,
  # which may take the same display number, so it is waited for.
  if [[ -n "${xvfb:-}" ]]; then wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it once it listens, so two sessions
# starting at the same moment never share one.
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$tmp/displayfd" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
read -r display <"$tmp/displayfd" || { cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":${display}"
unset WAYLAND_DISPLAY
# The server has said its number; it is used only once a client is really let in.
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with-display: the X server ended at start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done

mkdir -p "$tmp/runtime" && chmod 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

# An unlocked login keyring for the Secret Service, made in the session's folder. The daemon
# makes the login keyring only for a non-empty password (with none, every write waits for a
# prompt no one answers); this one is thrown away with the folder.
export HOME_FOR_KEYRING="$tmp/home"
mkdir -p "$HOME_FOR_KEYRING"
if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf 'tovalune-test-session' | HOME="$HOME_FOR_KEYRING" XDG_DATA_HOME="$tmp/home/.local/share" \
    gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  # Only the daemon of this session: the one whose runtime folder is ours (others may run).
  for pid in $(pgrep -x gnome-keyring-d || true); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$tmp/runtime"; then
      pids+=("$pid")
    fi
  done
fi

export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
export TOVALUNE_TEST_SESSION="$tmp"
"$@"
