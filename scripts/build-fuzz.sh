#!/usr/bin/env bash
# Builds the libFuzzer programs of tests/fuzz in a clang tree of their own
# (-fsanitize=fuzzer,address,undefined): only those programs and the code they reach (the
# shared code, the VST3 module they load, the AAX wrapper, the render tool's hosting code).
# Usage: scripts/build-fuzz.sh [fuzz-build-dir]   (default: build-fuzz in the repo)
# Environment: JOBS (default: the number of cores)
# The Linux build runs them briefly when configured with -DSONAVEX_FUZZ_BUILD_DIR=<that dir>.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-fuzz}
jobs=${JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"

# UBSan's vptr and function checks need the type information of both sides of a call into the
# dlopen'ed module; everything else aborts on the first finding, as libFuzzer expects.
# A configuration of its own ("Fuzz"): JUCE adds no flags of its own for it, so the tree builds
# at -O1 with line tables only, the usual trade-off between fuzzing speed and build time.
sanitizers="-fsanitize=address,undefined -fno-sanitize=vptr,function -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
flags="-O1 -gline-tables-only -DNDEBUG -fno-omit-frame-pointer $sanitizers"

cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Fuzz \
      -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_C_FLAGS="$flags" \
      -DCMAKE_CXX_FLAGS="$flags" \
      -DSONAVEX_FUZZ_TARGETS=ON \
      -DSONAVEX_BUILD_TESTS=OFF \
      -DSONAVEX_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target SonavexFuzzTargets
