#!/usr/bin/env bash
# Configures and builds everything in Release: the Linux plug-ins, tools, tests and benchmarks in
# build/, the libFuzzer programs (clang, sanitizers) in build-fuzz/, then the Windows deliverables
# (cross-built with MinGW-w64) in build-win/. The Linux build's ctest runs the fuzz programs
# briefly and the Windows deliverables' Wine tests.
# Usage: scripts/build.sh [linux-build-dir [windows-build-dir [fuzz-build-dir]]]
# Environment: JOBS (default: the number of cores); SONAVEX_WINDOWS=0 skips the Windows build,
# SONAVEX_FUZZ=0 the fuzz tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
windows_build=${2:-$root/build-win}
fuzz_build=${3:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}

windows_setting=()
if [[ "${SONAVEX_WINDOWS:-1}" != 0 ]]; then
    windows_setting=(-DSONAVEX_WINDOWS_BUILD_DIR="$windows_build")
fi

fuzz_setting=(-DSONAVEX_FUZZ_BUILD_DIR=)
if [[ "${SONAVEX_FUZZ:-1}" != 0 ]]; then
    fuzz_setting=(-DSONAVEX_FUZZ_BUILD_DIR="$fuzz_build")
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${windows_setting[@]}" "${fuzz_setting[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

if [[ "${SONAVEX_FUZZ:-1}" != 0 ]]; then
    JOBS=$jobs "$root/scripts/build-fuzz.sh" "$fuzz_build"
fi

if [[ "${SONAVEX_WINDOWS:-1}" != 0 ]]; then
    JOBS=$jobs "$root/scripts/build-windows.sh" "$windows_build"
fi
