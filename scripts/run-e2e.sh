#!/usr/bin/env bash
# Runs every end-to-end suite that exists.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for suite in e2e/web e2e/native; do
  if [ -f "$suite/run.mjs" ]; then
    node "$suite/run.mjs" || status=1
  fi
done
# The account platform's sign-in pages in chromium, against the real server.
if [ -f e2e/web/sign-in.mjs ]; then
  node e2e/web/sign-in.mjs || status=1
fi
exit $status
