#!/bin/sh
# One short libFuzzer run of the test suite: the regression inputs replayed, then fuzzing from
# the seed corpus for a few seconds (new inputs go to a scratch folder; the seeds stay as they
# are). A finding is written to fuzz-findings/ in the working folder and fails the test.
# Usage: run-fuzz-target.sh <fuzzer> <seed-corpus-dir> <regressions-dir> <seconds>
set -eu
fuzzer=$1
seeds=$2
regressions=$3
seconds=$4

name=$(basename "$fuzzer")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p fuzz-findings

# Over-large allocations and slow inputs are findings too.
set -- -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 -artifact_prefix="fuzz-findings/$name-"

if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$fuzzer" "$@" "$regressions"/*
fi

"$fuzzer" "$@" -max_total_time="$seconds" -print_final_stats=1 "$scratch" "$seeds"
