#!/usr/bin/env bash
# Runs every benchmark folder's runner (run.sh, else run.mjs). `make bench` calls this under
# scripts/with-display.sh, so runners that need a display have one.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for dir in bench/*/; do
  if [ -f "${dir}run.sh" ]; then
    bash "${dir}run.sh" || status=1
  elif [ -f "${dir}run.mjs" ]; then
    node "${dir}run.mjs" || status=1
  fi
done
exit $status
