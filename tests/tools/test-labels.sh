#!/usr/bin/env bash
# The test labels as the README describes them: the README's label table ("Tests and benchmarks")
# lists the labels the project knows, those are the labels ctest lists for this build, and every
# test carries the label of its area.
# Usage: test-labels.sh CTEST BUILD_DIR README "KNOWN LABELS" "AREA LABELS" HAS_WINDOWS_TESTS WORK_DIR
set -euo pipefail
ctest=$1 build=$2 readme=$3 known=$4 areas=$5 has_windows=$6 work=$7

# ctest writes Testing/Temporary/LastTest.log of the tree it lists; a tree of our own that only
# points to the build keeps the running suite's log intact.
rm -rf "$work" && mkdir -p "$work"
printf 'subdirs("%s")\n' "$build" > "$work/CTestTestfile.cmake"

sorted() { tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' '; }
status=0
fail() { echo "FAIL: $*"; status=1; }

readme_labels=$(awk '/^## /{in_section = ($0 == "## Tests and benchmarks")}
                     in_section && /^\| `[a-z0-9-]+` \|/ {split($0, cell, "`"); print cell[2]}' "$readme" | sorted)
[[ -n "$readme_labels" ]] || fail "no label table in the Tests and benchmarks section of $readme"
[[ "$readme_labels" == "$(sorted <<<"$known")" ]] ||
    fail "the README lists the labels '$readme_labels', the build knows '$(sorted <<<"$known")'"

expected=$known
[[ "$has_windows" == ON ]] || expected=$(tr ' ' '\n' <<<"$known" | grep -vx windows | tr '\n' ' ')
listed=$(cd "$work" && "$ctest" --print-labels | sed -n '/^All Labels:/,$p' | tail -n +2 | sed 's/^ *//' | sorted)
[[ "$listed" == "$(sorted <<<"$expected")" ]] ||
    fail "ctest lists the labels '$listed', expected '$(sorted <<<"$expected")'"

area_regex="^($(tr ' ' '|' <<<"$areas" | sed 's/|*$//'))\$"
without_area=$(cd "$work" && "$ctest" -N -LE "$area_regex" | grep -E '^ *Test +#' || true)
[[ -z "$without_area" ]] || fail "tests without an area label ($area_regex):"$'\n'"$without_area"

[[ $status == 0 ]] && echo "PASS: labels $listed; every test has an area label"
exit $status
