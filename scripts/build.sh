#!/usr/bin/env bash
# Configures and builds the whole project (plug-ins, tools, tests, benchmarks) in Release.
# Usage: scripts/build.sh [build-dir]     Environment: JOBS (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
