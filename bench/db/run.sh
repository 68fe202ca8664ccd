#!/usr/bin/env bash
# The document database's benchmarks: reads by id (Node and the shell), then queries and writes.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/db/run.mjs "$@"
node bench/db/queries.mjs
node bench/db/regex.mjs
node bench/db/totals.mjs
