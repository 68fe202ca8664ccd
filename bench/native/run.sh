#!/usr/bin/env bash
# The shell's benchmarks: start-up and command round trips, then memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/native/run.mjs
node bench/native/memory.mjs
