#!/usr/bin/env bash
# Instructions per analyser tick's plot repaint (the plotRepaint benchmark: the plot's spectra
# rebuilt, the editor painted under a clip of the plot) at 900 x 500 and 2990 x 1800, counted by
# callgrind: stable on a noisy machine. Each size runs twice for different lengths; the difference
# of the paints' costs over the difference of their numbers leaves out the first, cold paint
# (fonts, glyphs, cached layers). Give another build's program to compare two builds.
# Usage: bench/display/plot-paint-callgrind.sh [SonavexPlotBenchmarks]   (a few minutes)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program=${1:-$root/build/bench/display/SonavexPlotBenchmarks}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The calls of paintEntireComponent made by plotRepaint and the inclusive cost of those calls and
# of the plot's spectrum refreshes before them (where the build has them): "calls cost".
paints() # size seconds
{
    valgrind --tool=callgrind --callgrind-out-file="$work/out" \
        --toggle-collect='juce::Component::paintEntireComponent(juce::Graphics&, bool)' \
        --toggle-collect='ResponsePlot::refreshSpectra()' \
        "$program" --benchmark_filter="^plotRepaint/$1\$" --benchmark_min_time="$2" >/dev/null 2>"$work/log"
    awk '
        function idOf (field) { sub (/^c?fn=/, "", field); sub (/ .*/, "", field); return field }
        function name (line, id) {
            if (line ~ /plotRepaint\(benchmark::State&\)/) caller = id
            if (line ~ /paintEntireComponent\(juce::Graphics&, bool\)$/) paint = id
            if (line ~ /ResponsePlot::refreshSpectra\(\)$/) refresh = id
        }
        /^fn=/  { id = idOf($1); name($0, id); inCaller = (id == caller) }
        /^cfn=/ { id = idOf($1); name($0, id); target = inCaller ? (id == paint ? "paint" : (id == refresh ? "refresh" : "")) : "" }
        /^calls=/ && target != "" { split ($1, c, "="); if (target == "paint") calls += c[2]; getline; cost += $2; target = "" }
        END { print calls, cost }' "$work/out"
}

printf '%-10s %8s  %s\n' size paints instructions/paint
for size in 900/500 2990/1800; do
    read -r fewCalls fewCost < <(paints "$size" 3)
    read -r manyCalls manyCost < <(paints "$size" 8)
    awk -v s="$size" -v n=$((manyCalls - fewCalls)) -v a="$fewCost" -v b="$manyCost" \
        'BEGIN { printf "%-10s %8d  %.0f\n", s, n, (n > 0 ? (b - a) / n : 0) }'
done
