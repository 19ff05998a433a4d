#!/usr/bin/env bash
# Cross-builds the Windows deliverables (Sonavex.vst3, Sonavex.aaxdll) and the console hosts that
# test them under Wine (preset "windows", build-win/). Sets up everything on a fresh machine: the
# packages, the static libpng/libjpeg-turbo (once per build tree) and the Wine prefix.
# Usage: scripts/build-windows.sh    Environment: JOBS (default: the number of cores)
# The Linux build runs the Wine tests when scripts/build.sh configures it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc)}
build=$root/build-win
cd "$root"

scripts/install-deps.sh --windows
JOBS=$jobs scripts/windows-third-party.sh "$build"
cmake --preset windows
cmake --build --preset windows -j "$jobs"
tests/windows/run-in-wine.sh --init "$build/wineprefix"

echo "Windows VST3: $build/Sonavex_artefacts/Release/VST3/Sonavex.vst3"
echo "Windows AAX:  $build/Sonavex_artefacts/Release/AAX/Sonavex.aaxdll"
