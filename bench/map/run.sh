#!/usr/bin/env bash
# The world map's benchmarks: building the atlas, then drawing it.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/map/run.mjs
node bench/map/scenery.mjs
