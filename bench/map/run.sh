#!/usr/bin/env bash
# The world map's benchmarks: building the atlas, drawing it, then its frames and memory in the
# real shell (needs `make build` and a display; `make bench` gives one).
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/map/run.mjs
node bench/map/scenery.mjs
node bench/map/frames.mjs
