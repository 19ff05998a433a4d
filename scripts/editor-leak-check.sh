#!/usr/bin/env bash
# Opens and closes the editor 200 times on a processing instance under valgrind's memcheck and
# reports the leaks whose allocation stacks run through our code (engine/, display/, editor/).
# Leaks that only JUCE or the system libraries hold (fontconfig, X11) are counted but not ours.
# Usage: scripts/editor-leak-check.sh [build-dir] [cycles]      (defaults: build, 200)
# Exit status: 0 when none of the leaks is ours, 1 when one is, 2 when valgrind is missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
cycles=${2:-200}

if ! command -v valgrind >/dev/null; then
    echo "editor-leak-check: valgrind is not installed" >&2
    exit 2
fi

cmake --build "$build" --target SonavexEditorTests -j "${JOBS:-8}" >/dev/null
tests=$build/tests/editor/SonavexEditorTests
log=$build/editor-leak-check.log

SONAVEX_EDITOR_CYCLES=$cycles valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --num-callers=40 --log-file="$log" \
    "$tests" --gtest_filter='EditorLifecycleTest.OpenAndCloseManyTimesWhileProcessing' >/dev/null

summary=$(grep -E "definitely lost:|indirectly lost:|possibly lost:|ERROR SUMMARY:" "$log" | sed 's/^==[0-9]*== *//')

# One leak record per "blocks are ... lost" paragraph; ours when a frame names one of our folders.
ours=$(awk -v root="$root" '
    /blocks are (definitely|indirectly) lost/ { record = $0; inside = 1; next }
    inside && /^==[0-9]+== *$/ { if (record ~ ("\\(" root "/(engine|display|editor)/") || record ~ /\((engine|display|editor)\/[A-Za-z]+\.(cpp|h):/ || record ~ /SonavexAudioProcessorEditor|BandEditor|SocialButtons|SonavexAudioProcessor|Analyser/) print record; inside = 0; next }
    inside { record = record "\n" $0 }
' "$log")

echo "editor-leak-check: $cycles open/close cycles under memcheck (log: $log)"
echo "$summary"

if [[ -n "$ours" ]]; then
    echo "editor-leak-check: leaks in our code:"
    echo "$ours"
    exit 1
fi

echo "editor-leak-check: no leak in our code"
