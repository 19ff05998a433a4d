#!/usr/bin/env bash
# Builds everything (scripts/build.sh) and runs the whole test suite through ctest.
# Environment: as scripts/build.sh (JOBS, SONAVEX_WINDOWS=0, SONAVEX_FUZZ=0).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/build.sh
ctest --preset release -j "${JOBS:-$(nproc)}"
