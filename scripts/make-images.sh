#!/usr/bin/env bash
# Redraws the editor's five images (resources/*.png) with scripts/make-images.cpp.
# Usage: scripts/make-images.sh [build-dir]     (default: build; configured if needed)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target SonavexMakeImages -j "${JOBS:-8}"
"$build/resources/SonavexMakeImages" "$root/resources"
file "$root"/resources/*.png
