#!/usr/bin/env bash
# Configures and builds everything in Release: the Linux plug-ins, tools, tests and benchmarks in
# build/, then the Windows deliverables (cross-built with MinGW-w64) in build-win/, whose Wine
# tests the Linux build's ctest runs.
# Usage: scripts/build.sh [linux-build-dir [windows-build-dir]]
# Environment: JOBS (default: the number of cores); SONAVEX_WINDOWS=0 skips the Windows build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
windows_build=${2:-$root/build-win}
jobs=${JOBS:-$(nproc)}

windows_setting=()
if [[ "${SONAVEX_WINDOWS:-1}" != 0 ]]; then
    windows_setting=(-DSONAVEX_WINDOWS_BUILD_DIR="$windows_build")
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${windows_setting[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

if [[ "${SONAVEX_WINDOWS:-1}" != 0 ]]; then
    JOBS=$jobs "$root/scripts/build-windows.sh" "$windows_build"
fi
