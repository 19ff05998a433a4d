#!/usr/bin/env bash
# Opens and closes the editor many times under valgrind's memcheck and reports the leaks whose
# allocation stacks run through our code (engine/, display/, editor/). Two runs: headless, on a
# processor that a host thread keeps processing; and on the screen (a private Xvfb the test starts)
# with the OpenGL context attaching and detaching. Leaks held only by JUCE or the system
# libraries (fontconfig, X11, Mesa) are listed with their first JUCE frame but are not ours.
# The on-screen run takes about ten minutes (Mesa's software GL under valgrind).
# Usage: scripts/editor-leak-check.sh [build-dir] [cycles]      (defaults: build, 200)
# Exit status: 0 when no leak is ours, 1 when one is or a run failed, 2 when valgrind is missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
cycles=${2:-200}

if ! command -v valgrind >/dev/null; then
    echo "editor-leak-check: valgrind is not installed" >&2
    exit 2
fi

cmake --build "$build" --target SonavexEditorTests SonavexEditorDisplayTests -j "${JOBS:-8}"
status=0

check () {
    local name=$1 executable=$2 filter=$3
    local log=$build/editor-leak-check-$name.log output=$build/editor-leak-check-$name.out

    if ! SONAVEX_EDITOR_CYCLES=$cycles valgrind --tool=memcheck --leak-check=full \
            --show-leak-kinds=definite,indirect --num-callers=40 --log-file="$log" \
            "$executable" --gtest_filter="$filter" >"$output" 2>&1; then
        echo "editor-leak-check: $name: the test failed (see $output)"
        status=1
    fi

    echo "editor-leak-check: $name: $cycles open/close cycles under memcheck (log: $log)"
    grep -E "^\[  (PASSED|FAILED|SKIPPED) " "$output" | sed 's/^/    /' || true
    grep -E "definitely lost:|indirectly lost:|possibly lost:|All heap blocks were freed|ERROR SUMMARY:" "$log" \
        | sed 's/^==[0-9]*== */    /'
    grep -E "^==[0-9]+== (Invalid|Conditional jump|Use of uninitialised|Syscall param|Mismatched)" "$log" \
        | sed 's/^==[0-9]*== /    memory error: /' | sort | uniq -c || true

    # One record per "blocks are ... lost" paragraph. Its owner is the first frame, counted from the
    # allocation, that names a function of JUCE or of this project (the frames below it are the
    # allocator and system libraries, Mesa's unloaded driver shows as "???"): ours when that frame
    # is one of our classes or a test, JUCE's when it is in namespace juce.
    local ours
    ours=$(awk '
        function owner(line) {
            if (line ~ /by 0x[0-9A-F]+: juce::/) return "juce"
            if (line ~ /by 0x[0-9A-F]+: (Sonavex|Analyser|SocialButtons|Band|EditorFixture|ProcessorFixture|[A-Za-z]+Test_)/) return "ours"
            return ""
        }
        /blocks are (definitely|indirectly) lost/ { record = $0; inside = 1; who = ""; next }
        inside && /^==[0-9]+== *$/ { if (who == "ours") print record; inside = 0; next }
        inside { record = record "\n" $0; if (who == "") who = owner($0) }
    ' "$log")
    local juceOwned
    juceOwned=$(awk '
        /blocks are (definitely|indirectly) lost/ { head = $0; inside = 1; who = ""; next }
        inside && /^==[0-9]+== *$/ { if (who != "") print who "|" head; inside = 0; next }
        inside && who == "" && /by 0x[0-9A-F]+: juce::/ { who = $0; sub(/.*by 0x[0-9A-F]+: /, "", who); sub(/\(.*/, "", who) }
        inside && who == "" && /by 0x[0-9A-F]+: (Sonavex|Analyser|SocialButtons|Band|EditorFixture|ProcessorFixture|[A-Za-z]+Test_)/ { inside = 0 }
    ' "$log" | sed 's/==[0-9]*== //' | awk -F'|' '{ print "    JUCE: " $2 "  (first frame " $1 ")" }')
    [[ -n "$juceOwned" ]] && echo "$juceOwned"

    if [[ -n "$ours" ]]; then
        echo "editor-leak-check: $name: leaks in our code:"
        echo "$ours"
        status=1
    else
        echo "editor-leak-check: $name: no leak in our code"
    fi
}

check headless "$build/tests/editor/SonavexEditorTests" 'EditorLifecycleTest.OpenAndCloseManyTimesWhileProcessing'
check on-screen "$build/tests/editor/SonavexEditorDisplayTests" 'EditorDisplayTest.OpenAndCloseOnScreenWithTheContextRunning'
exit $status
