#!/usr/bin/env bash
# A longer fuzzing run: builds the fuzz tree (scripts/build-fuzz.sh) and runs every libFuzzer
# program of tests/fuzz for the given time, one after the other, each from a corpus kept in the
# tree (seeded from tests/fuzz/corpus, growing from run to run). Findings (crash-, leak-, oom-,
# timeout- files) land in <fuzz-build-dir>/fuzz-findings; keep each as a regression input in
# tests/fuzz/regressions/<target>/ once it is fixed.
# Usage: scripts/fuzz.sh [seconds-per-target [target...]]   (default: 300 s, every target)
# Environment: JOBS for the build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-fuzz
seconds=${1:-300}
shift || true
targets=("$@")
if (( ${#targets[@]} == 0 )); then
    targets=(processor-state vst3-component-state aax-chunks parameter-text render-state-file render-audio-file)
fi

"$root/scripts/build-fuzz.sh"

findings=$build/fuzz-findings
mkdir -p "$findings"
summary=()
status=0

for target in "${targets[@]}"; do
    corpus=$build/fuzz-corpus/$target
    mkdir -p "$corpus"
    log=$build/fuzz-$target.log
    echo "fuzz: $target for $seconds s (log: $log)"

    if ! "$build/tests/fuzz/sonavex-fuzz-$target" \
            -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
            -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$findings/$target-" \
            "$corpus" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
        status=1
        summary+=("$target: FINDING, see $log and $findings")
        continue
    fi

    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    summary+=("$target: $executions executions, $coverage, corpus $(ls "$corpus" | wc -l) inputs")
done

printf '%s\n' "${summary[@]}"
exit $status
