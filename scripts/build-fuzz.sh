#!/usr/bin/env bash
# Builds the libFuzzer programs of tests/fuzz (preset "fuzz": clang, -fsanitize=fuzzer,address,
# undefined) in build-fuzz/: only those programs and the code they reach (target
# SonavexFuzzTargets). The Linux build runs them briefly when scripts/build.sh configures it.
# Usage: scripts/build-fuzz.sh       Environment: JOBS (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"
