#!/usr/bin/env bash
# Builds everything and runs the whole test suite through ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build

"$root/scripts/install-deps.sh" --windows
"$root/scripts/build.sh" "$build"
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}"
