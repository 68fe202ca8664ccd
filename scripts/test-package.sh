#!/usr/bin/env bash
# Checks the built Debian packages: what they hold and depend on, the validators and lintian,
# then installs them into a throw-away root (a copy-on-write view of this machine, so the real
# root is never written) and runs the installed app, the maintainer scripts and the unit check.
# Usage: scripts/test-package.sh <folder with the .deb files>  (under scripts/with-display.sh)
set -uo pipefail
dir="${1:?the folder of the built packages}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
app_deb="$(ls "$dir"/tovalune_*.deb 2>/dev/null | head -1)"
server_deb="$(ls "$dir"/tovalune-server_*.deb 2>/dev/null | head -1)"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Each group of checks says ok only when none of its checks failed.
mark=0
pass() {
  [ "$failures" -eq "$mark" ] && echo "ok: $*"
  mark=$failures
}
[ -f "$app_deb" ] || { echo "FAIL: no tovalune_*.deb in $dir" >&2; exit 1; }
[ -f "$server_deb" ] || { echo "FAIL: no tovalune-server_*.deb in $dir" >&2; exit 1; }

tmp="$(mktemp -d -t tovalune-package.XXXXXX)"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- Contents ---------------------------------------------------------------------------------
id=in.zarvo.tovalune
app_files=(./usr/bin/tovalune "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml"
  ./usr/share/man/man1/tovalune.1.gz
  ./usr/share/doc/tovalune/copyright ./usr/share/doc/tovalune/changelog.gz)
icon_sizes=(16 24 32 48 64 128 256 512)
for size in "${icon_sizes[@]}"; do app_files+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
server_files=(./usr/bin/tovalune-server ./lib/systemd/system/tovalune-server.service
  ./usr/share/man/man1/tovalune-server.1.gz
  ./usr/share/doc/tovalune-server/copyright ./usr/share/doc/tovalune-server/changelog.gz)
check_contents() {
  local deb="$1"
  shift
  local listing
  listing="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
  for f in "$@"; do
    grep -qxF "$f" <<<"$listing" || fail "$(basename "$deb") lacks $f"
  done
  if grep -v -e '^\./usr/' -e '^\./lib/systemd/system/' -e '^\./$' -e '^\./lib/$' -e '^\./lib/systemd/$' <<<"$listing" \
    | grep -q .; then
    fail "$(basename "$deb") holds files outside /usr and the unit folder"
  fi
}
check_contents "$app_deb" "${app_files[@]}"
check_contents "$server_deb" "${server_files[@]}"
pass "contents"

# --- Control data ----------------------------------------------------------------------------
app_depends="$(dpkg-deb -f "$app_deb" Depends)"
server_depends="$(dpkg-deb -f "$server_deb" Depends)"
for need in libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0 gstreamer1.0-plugins-good; do
  grep -q "\b$need\b" <<<"$app_depends" || fail "tovalune does not depend on $need: $app_depends"
done
for need in libespeak-ng1 libpocketsphinx3 libmp3lame0 espeak-ng-data pocketsphinx-en-us adduser; do
  grep -q "\b$need\b" <<<"$server_depends" || fail "tovalune-server does not depend on $need: $server_depends"
done
version="$(dpkg-deb -f "$app_deb" Version)"
[ "$(dpkg-deb -f "$server_deb" Version)" = "$version" ] || fail "the two packages have different versions"
pass "dependencies and version $version"

# --- Files: icons, launcher entry, metadata, unit ---------------------------------------------
mkdir -p "$tmp/app" "$tmp/server"
dpkg-deb -x "$app_deb" "$tmp/app"
dpkg-deb -x "$server_deb" "$tmp/server"
for size in "${icon_sizes[@]}"; do
  png="$tmp/app/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || continue
  got="$(identify -format '%wx%h' "$png")"
  [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
  # Pixel art drawn without smoothing has only the grid's colours (and transparency).
  colours="$(identify -format '%k' "$png")"
  [ "$colours" -le 5 ] || fail "the ${size} px icon has $colours colours: it was smoothed"
  # Every size is the same drawing: sampled down to the 16 px one (24 px holds it at 1x, centred).
  small="$tmp/app/usr/share/icons/hicolor/16x16/apps/$id.png"
  if [ "$size" -eq 24 ]; then shrink=(-crop 16x16+4+4 +repage); else shrink=(-sample 16x16); fi
  differ="$(convert "$png" "${shrink[@]}" png:- | compare -metric AE - "$small" null: 2>&1)"
  [ "$differ" = "0" ] || fail "the ${size} px icon differs from the 16 px one in $differ pixels"
done
# A grid the drawing script can not read is refused, and nothing is drawn from it.
bad_grid() {
  printf '%s\n' "$@" >"$tmp/bad.txt"
  if node "$repo/packaging/icon/draw-icons.mjs" "$tmp/bad.txt" "$tmp/bad-icons" 2>/dev/null; then
    fail "draw-icons accepted the grid: $*"
  fi
  [ ! -e "$tmp/bad-icons" ] || fail "draw-icons wrote icons from the grid: $*"
}
bad_grid '# k=#000000' 'kk' 'k'     # a short row
bad_grid '# k=#000000' 'kk'         # not square
bad_grid '# k=#000000' 'kx' 'kk'    # a letter the legend lacks
pass "icons"

desktop="$tmp/app/usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=x-scheme-handler/tovalune;' "$desktop" || fail "the entry does not handle tovalune://"
grep -qx 'Exec=tovalune %u' "$desktop" || fail "the entry does not hand the address to the app"
appstreamcli validate --no-net "$tmp/app/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$tmp/app/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo has no release $version"
pass "launcher entry and metadata"

unit="$tmp/server/lib/systemd/system/tovalune-server.service"
for line in 'User=tovalune-server' 'NoNewPrivileges=yes' 'ProtectSystem=strict' 'PrivateTmp=yes' \
  'ReadWritePaths=/var/lib/tovalune-server' 'ExecStart=/usr/bin/tovalune-server --data /var/lib/tovalune-server'; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
pass "unit settings"

# --- lintian: errors fail, the rest is shown ---------------------------------------------------
if command -v lintian >/dev/null; then
  report="$(lintian --tag-display-limit 0 "$app_deb" "$server_deb" 2>&1)"
  [ -n "$report" ] && echo "$report"
  if grep -q '^E:' <<<"$report"; then fail "lintian reports errors"; else pass "lintian (no errors)"; fi
else
  echo "skip: lintian is not installed"
fi

# --- The installed app: version; on the display, started from its entry ------------------------------
got="$("$tmp/app/usr/bin/tovalune" --version)" || fail "tovalune --version exited with $?"
[ "$got" = "Tovalune $version" ] || fail "tovalune --version said \"$got\", not \"Tovalune $version\""
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  # The desktop as the installed files make it: the entry, its scheme and the program on the path.
  mkdir -p "$tmp/config" "$tmp/cache" "$tmp/data-home"
  update-desktop-database "$tmp/app/usr/share/applications"
  launcher_env=(env PATH="$tmp/app/usr/bin:$PATH" XDG_DATA_DIRS="$tmp/app/usr/share:/usr/share" XDG_DATA_HOME="$tmp/data-home"
    XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache")
  handler="$("${launcher_env[@]}" gio mime x-scheme-handler/tovalune | sed -n 's/^Default application for .*: //p')"
  [ "$handler" = "$id.desktop" ] || fail "tovalune:// opens \"$handler\", not $id.desktop"
  "${launcher_env[@]}" gio launch "$desktop" >"$tmp/app.log" 2>&1 || fail "gio launch of the entry failed"
  window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Tovalune$' 2>/dev/null | head -1)"
  if [ -z "$window" ]; then
    fail "the launcher entry showed no window: $(cat "$tmp/app.log")"
  else
    app_pid="$(xdotool getwindowpid "$window")"
    [ "$(readlink "/proc/$app_pid/exe")" = "$tmp/app/usr/bin/tovalune" ] ||
      fail "the window is not the installed app's: $(readlink "/proc/$app_pid/exe")"
    class="$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\([^"]*\)", "\([^"]*\)"/\2/p')"
    wanted="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
    [ "$class" = "$wanted" ] || fail "the window's class is \"$class\", the entry says \"$wanted\""
    # The sign-in redirect as a browser hands it over: to the running app, which stays.
    timeout 20 "${launcher_env[@]}" gio open 'tovalune://auth?code=x' >"$tmp/second.log" 2>&1 ||
      fail "opening a tovalune:// address failed: $(cat "$tmp/second.log")"
    # The entry's command line itself: the address reaches the running app, and the launch ends well.
    timeout 20 "${launcher_env[@]}" tovalune 'tovalune://auth?code=y' >"$tmp/third.log" 2>&1 ||
      fail "tovalune with a tovalune:// address failed: $(cat "$tmp/third.log")"
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || fail "the running app ended when handed a tovalune:// address"
    count="$(xdotool search --onlyvisible --name '^Tovalune$' | wc -l)"
    [ "$count" -eq 1 ] || fail "$count main windows after the address was handed over"
    kill "$app_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  app_pid=""
  pass "the launcher entry starts the installed app, its window class matches, it takes tovalune:// addresses"
fi

# --- A throw-away root: dpkg -i with the real maintainer scripts ------------------------------
# The root is an overlay over this machine's root, with its writes kept in a temporary folder, so
# every dependency is at hand and nothing reaches the real system.
install_check() {
  local root="$1"
  set -e
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  mkdir -p "$root/pkgs"
  cp "$app_deb" "$server_deb" "$root/pkgs/"
  chroot "$root" dpkg -i /pkgs/"$(basename "$app_deb")" /pkgs/"$(basename "$server_deb")"
  chroot "$root" dpkg-query -W -f '${Status}\n' tovalune tovalune-server | grep -c 'install ok installed' \
    | grep -qx 2 || { echo "FAIL: the packages are not both installed"; exit 1; }
  [ "$(chroot "$root" /usr/bin/tovalune --version)" = "Tovalune $version" ] ||
    { echo "FAIL: the installed tovalune --version"; exit 1; }
  chroot "$root" getent passwd tovalune-server | grep -q ':/var/lib/tovalune-server:' ||
    { echo "FAIL: no system user tovalune-server"; exit 1; }
  [ "$(chroot "$root" stat -c '%U:%G %a' /var/lib/tovalune-server)" = "tovalune-server:tovalune-server 750" ] ||
    { echo "FAIL: /var/lib/tovalune-server is $(chroot "$root" stat -c '%U:%G %a' /var/lib/tovalune-server)"; exit 1; }
  chroot "$root" test -L /etc/systemd/system/multi-user.target.wants/tovalune-server.service ||
    { echo "FAIL: the unit was not enabled"; exit 1; }
  chroot "$root" systemd-analyze verify /lib/systemd/system/tovalune-server.service ||
    { echo "FAIL: systemd-analyze verify"; exit 1; }
  # The installed server, as its user with the unit's data folder, finds its engines and speaks.
  chroot "$root" setpriv --reuid tovalune-server --regid tovalune-server --init-groups \
    /usr/bin/tovalune-server --data /var/lib/tovalune-server --listen 127.0.0.1:0 >"$root/server.log" 2>&1 &
  local pid=$! port=""
  for _ in $(seq 1 300); do
    port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$root/server.log")"
    [ -n "$port" ] && break
    sleep 0.1
  done
  local status="" speech=""
  if [ -n "$port" ]; then
    status="$(curl -fsS "http://127.0.0.1:$port/v1/status" || true)"
    speech="$(curl -fsS -o "$root/hello.mp3" -w '%{http_code} %{content_type}' -H 'Content-Type: application/json' \
      -d '{"text":"Hello, Pip!"}' "http://127.0.0.1:$port/v1/speech" || true)"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$port" ] || { echo "FAIL: the installed server did not start: $(cat "$root/server.log")"; exit 1; }
  grep -q '"speaker":true' <<<"$status" && grep -q '"listener":true' <<<"$status" ||
    { echo "FAIL: the installed server's engines: $status $(cat "$root/server.log")"; exit 1; }
  [[ "$speech" == "200 audio/mpeg"* ]] && [ -s "$root/hello.mp3" ] ||
    { echo "FAIL: the installed server did not speak: $speech"; exit 1; }
  [ -z "$(chroot "$root" find /var/lib/tovalune-server ! -user tovalune-server)" ] ||
    { echo "FAIL: files in /var/lib/tovalune-server not owned by the service's user"; exit 1; }
  chroot "$root" dpkg --purge tovalune-server tovalune
  [ ! -e "$root/var/lib/tovalune-server" ] || { echo "FAIL: purge left /var/lib/tovalune-server"; exit 1; }
  [ ! -e "$root/usr/bin/tovalune" ] || { echo "FAIL: purge left /usr/bin/tovalune"; exit 1; }
  echo "ok: installed, configured, run and purged in a throw-away root"
}
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  mkdir -p "$tmp/upper" "$tmp/work" "$tmp/root"
  export app_deb server_deb version
  export -f install_check
  if unshare -m bash -c "mount -t overlay overlay -o lowerdir=/,upperdir=$tmp/upper,workdir=$tmp/work $tmp/root" 2>/dev/null; then
    unshare -m bash -c "mount -t overlay overlay -o lowerdir=/,upperdir=$tmp/upper,workdir=$tmp/work $tmp/root &&
      install_check $tmp/root" || fail "install into a throw-away root"
  else
    echo "skip: no overlay mount here; the contents checks above stand for the install"
  fi
else
  echo "skip: the throw-away root needs root and unshare; the contents checks above stand for the install"
fi

if [ "$failures" -ne 0 ]; then
  echo "test-package: $failures failure(s)" >&2
  exit 1
fi
echo "test-package: all checks passed"
