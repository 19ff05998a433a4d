#!/usr/bin/env bash
# Instructions per sample and channel of the filter kernel's paths and of the framework's float
# chain (stereo, six +6 dB peaks), counted by callgrind: stable on a noisy machine. Each contender
# runs for two numbers of blocks; the difference divided by the extra samples leaves the set-up out.
# Usage: bench/engine/cascade-kernel-callgrind.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
program=$build/bench/engine/SonavexCascadeKernelInstructions
channels=2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() # contender block blocks [subnormal]
{
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$program" "$@" >/dev/null 2>"$work/log" || return 1
    sed -n 's/^summary: //p' "$work/out"
}

printf '%-8s %-10s %6s  %s\n' contender input block instructions/sample/channel
for input in normal subnormal; do
    for block in 512 64; do
        [[ $input == subnormal && $block == 64 ]] && continue
        for contender in scalar sse2 avx2 juce; do
            few=$((20000 / block)) many=$((100000 / block))
            if ! a=$(count "$contender" "$block" "$few" "$input") || ! b=$(count "$contender" "$block" "$many" "$input"); then
                printf '%-8s %-10s %6s  %s\n' "$contender" "$input" "$block" "not available"
                continue
            fi
            awk -v a="$a" -v b="$b" -v n=$(((many - few) * block * channels)) -v c="$contender" -v i="$input" -v k="$block" \
                'BEGIN { printf "%-8s %-10s %6s  %.2f\n", c, i, k, (b - a) / n }'
        done
    done
done
