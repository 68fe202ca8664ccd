#!/usr/bin/env bash
# A throw-away PostgreSQL for the server's tests, in a folder of the caller's choosing.
#   postgres-for-tests.sh start DIR   initialises and starts it, prints its connection URL
#   postgres-for-tests.sh stop DIR    stops it (the caller removes DIR)
# It listens on a Unix socket inside DIR only (no TCP port) and runs as an unprivileged
# user: as root, "nobody".
set -euo pipefail
action=${1:?start or stop}
dir=${2:?folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z "$bin" || ! -x "$bin/initdb" ]]; then
  echo "postgres-for-tests: Debian's postgresql package is not installed" >&2
  exit 3
fi
as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u nobody -- "$@"; else "$@"; fi
}
data="$dir/pg"
case "$action" in
  start)
    mkdir -p "$data" "$dir/sock"
    if [[ $(id -u) -eq 0 ]]; then
      chmod 711 "$dir"
      chown nobody "$data" "$dir/sock"
    fi
    as_owner "$bin/initdb" -D "$data" -U tovalune -A trust --no-sync -E UTF8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$data" -l "$dir/sock/server.log" -w -t 30 \
      -o "-c listen_addresses='' -k $dir/sock -c fsync=off -c max_connections=40" start >/dev/null ||
      { cat "$dir/sock/server.log" >&2; exit 1; }
    echo "postgresql://tovalune@/postgres?host=$dir/sock"
    ;;
  stop)
    as_owner "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    ;;
  *)
    echo "postgres-for-tests: start or stop" >&2
    exit 2
    ;;
esac
