#!/usr/bin/env bash
# Builds everything in Release through the CMake presets (CMakePresets.json): the Linux plug-ins,
# tools, tests and benchmarks (preset "release", build/), the libFuzzer programs ("fuzz",
# build-fuzz/) and the Windows deliverables ("windows", build-win/). The Linux tree's ctest runs
# the fuzz programs briefly and the Windows deliverables' Wine tests.
# Usage: scripts/build.sh
# Environment: JOBS (default: the number of cores); SONAVEX_WINDOWS=0 leaves out the Windows build
# (MinGW-w64 and Wine are then not installed either), SONAVEX_FUZZ=0 the fuzz tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc)}
windows=${SONAVEX_WINDOWS:-1}
fuzz=${SONAVEX_FUZZ:-1}
cd "$root"

# The Linux tree learns where the other two trees are, or that there are none.
fuzz_tree= windows_tree= deps=()
if [[ $fuzz != 0 ]]; then
    fuzz_tree=$root/build-fuzz
fi
if [[ $windows != 0 ]]; then
    windows_tree=$root/build-win
    deps=(--windows)
fi

scripts/install-deps.sh "${deps[@]}"
cmake --preset release -DSONAVEX_FUZZ_BUILD_DIR="$fuzz_tree" -DSONAVEX_WINDOWS_BUILD_DIR="$windows_tree"
cmake --build --preset release -j "$jobs"

if [[ $fuzz != 0 ]]; then
    JOBS=$jobs scripts/build-fuzz.sh
fi
if [[ $windows != 0 ]]; then
    JOBS=$jobs scripts/build-windows.sh
fi
