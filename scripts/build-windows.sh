#!/usr/bin/env bash
# Cross-builds the Windows deliverables (Sonavex.vst3, Sonavex.aaxdll) and the console hosts that
# test them under Wine, with Debian's MinGW-w64 toolchain. Sets up everything on a fresh machine:
# the packages, the static libpng/libjpeg-turbo (once per build tree) and the Wine prefix.
#
# Usage: scripts/build-windows.sh [windows-build-dir]   (default: build-win in the repo)
# Environment: JOBS (default: the number of cores)
# The Linux build runs the Wine tests when configured with -DSONAVEX_WINDOWS_BUILD_DIR=<that dir>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-win}
jobs=${JOBS:-$(nproc)}
mkdir -p "$build"
build=$(cd "$build" && pwd)

"$root/scripts/install-deps.sh" --windows
JOBS=$jobs "$root/scripts/windows-third-party.sh" "$build"

cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/packaging/windows/mingw-w64-x86_64.cmake" \
      -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
      -DSONAVEX_WINDOWS_PREFIX="$build/third-party/prefix" \
      -DSONAVEX_BUILD_TESTS=OFF \
      -DSONAVEX_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

"$root/tests/windows/run-in-wine.sh" --init "$build/wineprefix"

echo "Windows VST3: $build/Sonavex_artefacts/Release/VST3/Sonavex.vst3"
echo "Windows AAX:  $build/Sonavex_artefacts/Release/AAX/Sonavex.aaxdll"
