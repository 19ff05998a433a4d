#!/usr/bin/env bash
# Instructions per plot repaint (the plotRepaint benchmark: the editor painted under a clip of the
# plot, as the analyser timer's repaint draws it) at 900 x 500 and 2990 x 1800, counted by
# callgrind: stable on a noisy machine. Each size runs twice for different lengths; the difference
# of the paints' costs over the difference of their numbers leaves out the first, cold paint
# (fonts, glyphs, cached layers). Give another build's program to compare two builds.
# Usage: bench/display/plot-paint-callgrind.sh [SonavexPlotBenchmarks]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=${1:-$root/build/bench/display/SonavexPlotBenchmarks}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The calls of paintEntireComponent made by plotRepaint, and their inclusive cost: "calls cost".
paints() # size seconds
{
    valgrind --tool=callgrind --callgrind-out-file="$work/out" \
        --toggle-collect='juce::Component::paintEntireComponent(juce::Graphics&, bool)' \
        "$program" --benchmark_filter="^plotRepaint/$1\$" --benchmark_min_time="$2" >/dev/null 2>"$work/log"
    awk '
        /^fn=/  { id = $1; sub (/^fn=/, "", id); sub (/ .*/, "", id)
                  if ($0 ~ /plotRepaint\(benchmark::State&\)/) caller = id
                  if ($0 ~ /paintEntireComponent\(juce::Graphics&, bool\)$/) callee = id
                  inCaller = (id == caller) }
        /^cfn=/ { id = $1; sub (/^cfn=/, "", id); sub (/ .*/, "", id)
                  if ($0 ~ /plotRepaint\(benchmark::State&\)/) caller = id
                  if ($0 ~ /paintEntireComponent\(juce::Graphics&, bool\)$/) callee = id
                  toCallee = inCaller && id == callee }
        /^calls=/ && toCallee { split ($1, c, "="); calls += c[2]; getline; cost += $2; toCallee = 0 }
        END { print calls, cost }' "$work/out"
}

printf '%-10s %8s  %s\n' size paints instructions/paint
for size in 900/500 2990/1800; do
    read -r fewCalls fewCost < <(paints "$size" 0.05)
    read -r manyCalls manyCost < <(paints "$size" 1.5)
    awk -v s="$size" -v n=$((manyCalls - fewCalls)) -v a="$fewCost" -v b="$manyCost" \
        'BEGIN { printf "%-10s %8d  %.0f\n", s, n, (n > 0 ? (b - a) / n : 0) }'
done
