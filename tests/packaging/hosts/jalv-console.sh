#!/bin/sh
# An LV2 plug-in in jalv's console, as a user drives it: a private JACK server on the dummy
# backend, jalv with the plug-in, our tone meter playing a sine into every audio input of jalv's
# client and measuring the tone on every audio output; the console's `set SYMBOL VALUE` commands
# change the plug-in's control ports, and each case's level change against the plug-in at its
# defaults must be the expected one.
# Usage: jalv-console.sh <tone-meter> <lv2-path> <plugin-uri> <tone-hz> <case>...
#   a case: "SYMBOL=VALUE[ SYMBOL=VALUE...]|EXPECTED_DB", its settings applied after those of the
#   cases before it; EXPECTED_DB is the level against the defaults' level, on every output.
# Everything private: the JACK server's name, HOME and the LV2 search path (only <lv2-path>).
# Exit status 0 when every case measured as expected; a missing tool fails the test.
set -eu
meter=$1
lv2_path=$2
uri=$3
tone_hz=$4
shift 4
tolerance_db=0.2
step_timeout=20

. "$(dirname "$0")/host-test-common.sh"
require_tools jalv
[ -x "$meter" ] || fail "no tone meter at $meter"
[ $# -gt 0 ] || fail "no case given"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavex-jalv.XXXXXX")
. "$(dirname "$0")/private-jack.sh"
jalv_pid=
cleanup() {
    { exec 3>&-; } 2>/dev/null || true
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null && wait "$jalv_pid" 2>/dev/null || true
    stop_jack_server
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LV2_PATH="$lv2_path"
start_jack_server "$work"

# jalv reads its console commands from a pipe that this script holds open.
mkfifo "$work/commands"
jalv -x -n sonavex-under-test "$uri" < "$work/commands" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3> "$work/commands"

ports() { # ports <input|output>: the plug-in client's audio ports of that direction
    jack_lsp -p -t 2>/dev/null | awk -v direction="$1" '
        /^[^ \t]/ { port = $0; next }
        /properties:/ { if (index(port, "sonavex-under-test:") == 1 && index($0, direction ",") > 0) props[port] = 1; next }
        /audio/ { if (port in props) print port }'
}
have_audio_ports() {
    kill -0 "$jalv_pid" 2>/dev/null || return 0 # ended: checked below
    [ -n "$(ports output)" ] && [ -n "$(ports input)" ]
}
if ! wait_for have_audio_ports || ! kill -0 "$jalv_pid" 2>/dev/null; then
    cat "$work/jalv.log"
    fail "jalv did not load $uri (no audio ports of its client)"
fi

measure() { # measure <label>: prints "level <label> <port> <dB>" lines and keeps them
    set --
    for port in $(ports input); do set -- "$@" --play "$port"; done
    for port in $(ports output); do set -- "$@" --measure "$port"; done
    "$meter" --frequency "$tone_hz" --settle 0.5 --seconds 1 "$@" > "$work/meter.out" 2> "$work/meter.err" \
        || { cat "$work/meter.err"; fail "the tone meter failed"; }
    sed "s/^level /level $label /" "$work/meter.out" | tee -a "$work/levels"
}

label=defaults
measure
case_number=0
failures=0
for case_text in "$@"; do
    case_number=$((case_number + 1))
    settings=${case_text%|*}
    expected=${case_text##*|}
    for setting in $settings; do
        printf 'set %s %s\n' "${setting%%=*}" "${setting#*=}" >&3
    done
    sleep 0.3
    if grep -q "no control named" "$work/jalv.log"; then
        cat "$work/jalv.log"
        fail "jalv's console does not know a control of case $case_number ($settings)"
    fi
    label="case$case_number"
    measure
    if ! awk -v label="$label" -v expected="$expected" -v tolerance="$tolerance_db" -v settings="$settings" '
        $2 == "defaults" { base[$3] = $4 }
        $2 == label { port = $3; change = $4 - base[port]; seen++
            printf "%s (%s): %s %+.2f dB, expected %+.2f dB\n", label, settings, port, change, expected
            if (change < expected - tolerance || change > expected + tolerance) bad++ }
        END { exit (seen > 0 && bad == 0) ? 0 : 1 }' "$work/levels"; then
        echo "FAIL: case $case_number ($settings) does not change the level by $expected dB"
        failures=$((failures + 1))
    fi
done

kill -0 "$jalv_pid" 2>/dev/null || { cat "$work/jalv.log"; fail "jalv ended during the test"; }
[ "$failures" -eq 0 ] || exit 1
echo "jalv console: ok ($case_number cases)"
