#!/bin/sh
# A Sonavex plug-in through Ardour 7 as a user would take it, with no display: round-trip.lua
# creates a session with a stereo track fed by the Dummy backend's sine, inserts the plug-in, sets
# three parameters, checks the level, records, saves; a second Ardour process reopens the session
# and checks the parameters and the level again; ardour7-export renders the session, and the
# exported tone must be the recorded tone 6 dB down (output gain 0.5).
# Everything lives in a temporary folder: Ardour's configuration and caches, and the plug-in
# search paths, which hold only the plug-in under test (never ~/.vst3, ~/.lv2 or ~/.config).
# Usage: ardour-round-trip.sh <VST3|LV2> <folder holding Sonavex.vst3 or Sonavex.lv2> <lv2-uri>
# A missing Ardour or sox fails the test (scripts/install-deps.sh installs them).
set -eu
format=$1
plugins=$(cd "$2" && pwd)
uri=$3
script=$(cd "$(dirname "$0")" && pwd)/round-trip.lua
step_timeout=120

for tool in ardour7-lua ardour7-export sox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavex-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/none"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
case $format in
    VST3) export VST3_PATH="$plugins" LV2_PATH="$work/none"; bundle="$plugins/Sonavex.vst3" ;;
    LV2)  export LV2_PATH="$plugins" VST3_PATH="$work/none"; bundle="$plugins/Sonavex.lv2" ;;
    *) echo "unknown format $format"; exit 2 ;;
esac
[ -d "$bundle" ] || { echo "FAIL: no plug-in bundle at $bundle"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }

# Ardour runs its VST3 scanner in a process of its own and keeps what it read in its cache; the
# headless interpreter only reads that cache.
if [ "$format" = VST3 ]; then
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$step_timeout" /usr/lib/ardour7/ardour-vst3-scanner -q -f "$bundle" \
        || fail "Ardour's VST3 scanner could not read $bundle"
fi

session="$work/session"
run_phase() { # run_phase <create|reopen>
    status=0
    timeout "$step_timeout" ardour7-lua -- "$script" "$1" "$format" "$session" sonavex "$uri" > "$work/$1.log" 2>&1 || status=$?
    grep -E '^(level|view|FAIL|note)|: ok$' "$work/$1.log" || true
    if [ "$status" -eq 124 ]; then fail "ardour7-lua ($1) did not finish within $step_timeout s"; fi
    if [ "$status" -ne 0 ] || ! grep -q "^$1: ok$" "$work/$1.log"; then
        echo "--- ardour7-lua output ($1) ---"; tail -n 40 "$work/$1.log"
        fail "the $1 step failed in Ardour (status $status)"
    fi
}
run_phase create
run_phase reopen

export_session() {
    status=0
    rm -f "$work/export.wav"
    timeout "$step_timeout" ardour7-export -b float -o "$work/export.wav" "$session" sonavex > "$work/export.log" 2>&1 || status=$?
}
# ardour7-export now and then aborts on a corrupted heap ("free(): invalid size", "double free or
# corruption"), in its own export graph's teardown (PortExportChannel, ExportGraphBuilder): about
# one export in twenty on a loaded machine, with either format and as often with no plug-in in
# the session at all, so it is Ardour's fault, not the plug-in's. Such an abort is reported and the
# export runs again, at most twice more; any other failure fails the test at once.
attempt=1
export_session
while [ "$status" -eq 134 ] && [ "$attempt" -lt 3 ]; do
    echo "note: ardour7-export aborted (status 134: $(grep -m 1 -o 'free().*\|double free.*\|corrupt.*' "$work/export.log" || echo 'no message')); exporting once more"
    attempt=$((attempt + 1))
    export_session
done
[ "$status" -eq 0 ] && [ -s "$work/export.wav" ] || { tail -n 20 "$work/export.log"; fail "ardour7-export failed (status $status)"; }

# The steady part of the left channel (the first second holds the filters' start), against the
# recording the session plays.
recorded=$(ls "$session"/interchange/*/audiofiles/*%L.wav 2>/dev/null | head -n 1)
[ -n "$recorded" ] || fail "the session holds no recording"
peak() { sox "$1" -n remix 1 trim 1 1.5 stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }'; }
dry=$(peak "$recorded")
exported=$(peak "$work/export.wav")
awk -v dry="$dry" -v wet="$exported" 'BEGIN {
    if (dry <= 0 || wet <= 0) { printf "FAIL: silent recording (%s) or export (%s)\n", dry, wet; exit 1 }
    change = 20 * log (wet / dry) / log (10)
    printf "level exported %.2f dB against the recording\n", change
    if (change < -6.22 || change > -5.82) { print "FAIL: the exported tone should be 6.02 dB below the recording"; exit 1 }
}'
echo "round trip through Ardour: ok ($format)"
