#!/usr/bin/env bash
# The plot as a user meets it: under a virtual X display the real pointer (xdotool) hovers a
# band's handle, drags it, double-clicks it and opens the filter-type menu on it, and the host's
# parameter values are read back after each step. Screenshots of every step go to OUTPUT_DIR.
#
# Usage: plot-user-test.sh HOST_BINARY OUTPUT_DIR
# Runs on a private Xvfb (tests/support/xvfb-display.sh); fails when it cannot start or when
# xdotool or ImageMagick's import is missing.
set -euo pipefail

host=$1
out=$2
xvfb_display=$(dirname "${BASH_SOURCE[0]}")/../support/xvfb-display.sh

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in xdotool import; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

mkdir -p "$out"
rm -f "$out"/*.png

# Runs `condition` every 50 ms until it succeeds or `seconds` pass.
await() {
    local seconds=$1; shift
    local deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
    until "$@"; do
        (( $(date +%s%N) < deadline )) || return 1
        sleep 0.05
    done
}

host_pid=
cleanup() {
    [[ -n $host_pid ]] && kill "$host_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    sh "$xvfb_display" stop "$out/xvfb"
}
trap cleanup EXIT

sh "$xvfb_display" start "$out/xvfb" 1280x800x24 || fail "no virtual display"
DISPLAY=$(cat "$out/xvfb")
export DISPLAY

coproc HOST { exec "$host" 2>"$out/host.err"; }
host_pid=$HOST_PID
to_host=${HOST[1]}
from_host=${HOST[0]}

# Sends a command and collects its answer up to "end" into the array `reply`.
ask() {
    reply=()
    echo "$1" >&"$to_host"
    local line
    while IFS= read -r -t 10 -u "$from_host" line; do
        [[ $line == end ]] && return 0
        reply+=("$line")
    done
    fail "no answer to '$1'"
}

# The rest of the first line of the last reply that starts with the given words (parameter
# IDs contain spaces, so lines are matched by prefix, not split).
get() {
    local prefix="$* " line
    for line in "${reply[@]}"; do
        if [[ $line == "$prefix"* ]]; then echo "${line#"$prefix"}"; return 0; fi
    done
    return 1
}
param() { ask dump; get param "$1"; }

shot() { import -window root "$out/$1.png"; echo "screenshot $out/$1.png"; }

# The hovered handle of Low Mids (0xff008000) is on the screen with its centre at X Y: the pixel
# left of and below the centre lies wholly inside the disc and off the curves through its centre.
handle_drawn_at() {
    local pixel
    pixel=$(import -window root -crop "1x1+$(( $1 - 1 ))+$(( $2 + 1 ))" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1)
    local r=$(( 16#${pixel:1:2} )) g=$(( 16#${pixel:3:2} )) b=$(( 16#${pixel:5:2} ))
    (( r < 40 && g > 100 && b < 40 ))
}

IFS= read -r -t 20 -u "$from_host" line || fail "the host did not start"
[[ $line == ready ]] || fail "unexpected first line from the host: $line"
await 10 xdotool search --onlyvisible --name '^Sonavex$' >/dev/null || fail "no editor window"

band=2                                   # Low Mids: a peak at 500 Hz, 0 dB
prefix="Low Mids"
ask where
read -r hx hy <<<"$(get handle $band)"
read -r ex ey ew eh <<<"$(get editor)"
read -r px py pw ph <<<"$(get plot)"
echo "editor at $ex,$ey ${ew}x$eh; plot $px,$py ${pw}x$ph; $prefix handle at $hx,$hy"

# Hover: the handle itself gives the four-way cursor, its column alone the left-right one.
cursor_is() { ask where; [[ $(get cursor) == "$1" ]]; }
xdotool mousemove "$hx" $(( hy - 40 ))
await 5 cursor_is left-right || fail "hovering the column did not give the left-right cursor"
xdotool mousemove "$hx" "$hy"
await 5 cursor_is four-way || fail "hovering the handle did not give the four-way cursor"
shot 1-hover

# Drag the handle up and right: frequency and gain follow the pointer.
tx=$(( hx + 180 )); ty=$(( hy - 50 ))
expected_hz=$(awk -v x=$(( tx - ex - px )) -v w="$pw" 'BEGIN { printf "%.0f", 20 * 2 ^ (10 * x / w) }')
expected_db=$(awk -v y=$(( ty - ey - py )) -v h="$ph" 'BEGIN { printf "%.2f", 24 - 48 * y / h }')
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $(( hx + (tx - hx) * step / 10 )) $(( hy + (ty - hy) * step / 10 ))
done
frequency_arrived() {
    awk -v f="$(param "$prefix-frequency")" -v e="$expected_hz" 'BEGIN { exit !(f > e * 0.98 && f < e * 1.02) }'
}
await 5 frequency_arrived || fail "the drag left the frequency at $(param "$prefix-frequency"), expected about $expected_hz"
ask where
read -r dx dy <<<"$(get handle $band)"
await 5 handle_drawn_at "$dx" "$dy" || fail "the moved handle is not drawn at $dx,$dy"
shot 2-dragged
xdotool mouseup 1

frequency=$(param "$prefix-frequency")
gain=$(param "$prefix-gain")
gain_db=$(awk -v g="$gain" 'BEGIN { printf "%.2f", 20 * log(g) / log(10) }')
echo "dragged to $tx,$ty: frequency $frequency Hz (pointer says $expected_hz), gain $gain_db dB (pointer says $expected_db)"
awk -v g="$gain_db" -v e="$expected_db" 'BEGIN { exit !(g > e - 0.5 && g < e + 0.5) }' || fail "gain $gain_db dB, expected about $expected_db dB"

# Double-click the handle where it now is: the band switches off, and on again.
ask where
read -r hx hy <<<"$(get handle $band)"
xdotool mousemove "$hx" "$hy"
await 5 cursor_is four-way || fail "no hover on the moved handle"
is_active() { [[ $(param "$prefix-active") == "$1" ]]; }
xdotool click --repeat 2 --delay 60 1
await 5 is_active 0 || fail "the double click did not switch the band off"
shot 3-switched-off
sleep 0.5                                # a third click within JUCE's 400 ms counts as a double click again
xdotool click --repeat 2 --delay 60 1
await 5 is_active 1 || fail "the second double click did not switch the band on"

# Right-click: the filter-type menu opens at the pointer with the band's type ticked. Every
# click lands 10 px from the last one: JUCE counts quick clicks of one button within 8 px as a
# multiple click, and a double click on the column switches the band whatever the button.
xdotool mousemove "$hx" $(( hy - 10 ))
menu_shown() { xdotool search --onlyvisible --name '^menu$' >/dev/null; }
menu_gone() { ! menu_shown; }
xdotool click 3
await 5 menu_shown || fail "the right click opened no menu"
shot 4-menu
menu=$(xdotool search --onlyvisible --name '^menu$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$menu")"
echo "menu at $X,$Y ${WIDTH}x$HEIGHT"

# Dismissed with Escape: nothing changes.
xdotool key Escape
await 5 menu_gone || fail "Escape did not close the menu"
[[ $(param "$prefix-type") == 8 ]] || fail "dismissing the menu changed the type"

# Chosen: item 8 of 12 (Notch, type 7). The items share the menu's height evenly.
xdotool mousemove "$hx" $(( hy - 20 ))
xdotool click 3
await 5 menu_shown || fail "the second right click opened no menu"
menu=$(xdotool search --onlyvisible --name '^menu$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT * 15 / 24 ))
sleep 0.3                                # the menu ignores releases in its first 250 ms
xdotool click 1
type_is_notch() { [[ $(param "$prefix-type") == 7 ]]; }
await 5 type_is_notch || fail "choosing Notch did not set the type (type $(param "$prefix-type"))"
shot 5-notch

echo quit >&"$to_host"
final=()
while IFS= read -r -t 10 -u "$from_host" line; do final+=("$line"); done
wait "$host_pid" || fail "the host did not exit cleanly"
host_pid=
reply=("${final[@]}")
echo "on exit: type $(get param "$prefix-type"), frequency $(get param "$prefix-frequency"), gain $(get param "$prefix-gain"), active $(get param "$prefix-active")"
[[ $(get param "$prefix-type") == 7 && $(get param "$prefix-active") == 1 \
   && $(get param "$prefix-frequency") == "$frequency" ]] || fail "the parameters on exit differ from what the steps set"
echo "PASS"
