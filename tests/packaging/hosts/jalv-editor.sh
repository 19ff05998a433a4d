#!/bin/sh
# The plug-in's own editor as jalv shows it (jalv.gtk3 or jalv.qt5, the X11 UI embedded through
# suil), on a private display with a private JACK server: the host's window must appear holding
# the editor at its size, the screenshot of it must not be blank, and a click on the Low Mids
# band's active button must reach the editor (its pixels change: the button goes grey).
# Usage: jalv-editor.sh <jalv.gtk3|jalv.qt5> <lv2-path> <plugin-uri> <screenshot.png>
# The screenshots stay at <screenshot.png> and <screenshot>-clicked.png (the whole screen, before
# and after the click) for a person to look at.
set -eu
host=$1
lv2_path=$2
uri=$3
shot=$4
step_timeout=30

. "$(dirname "$0")/host-test-common.sh"
require_tools "$host" import convert compare xdotool xwininfo

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavex-jalv-editor.XXXXXX")
. "$(dirname "$0")/private-display.sh"
. "$(dirname "$0")/private-jack.sh"
host_pid=
cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null || true
    stop_jack_server
    stop_private_display
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LV2_PATH="$lv2_path"
start_private_display "$work"
start_jack_server "$work"

case $host in
    jalv.gtk3) "$host" --jack-name=sonavex-editor "$uri" > "$work/host.log" 2>&1 & ;;
    *)         "$host" -n sonavex-editor "$uri" > "$work/host.log" 2>&1 & ;;
esac
host_pid=$!

# The editor's window: a child of the host's window, 900 x 500 (the editor's default size).
editor_window() {
    kill -0 "$host_pid" 2>/dev/null || return 0 # ended: checked below
    xwininfo -root -tree | grep -q ' 900x500+'
}
wait_for editor_window || { cat "$work/host.log"; fail "$host showed no 900 x 500 editor window within $step_timeout s"; }
kill -0 "$host_pid" 2>/dev/null || { cat "$work/host.log"; fail "$host ended (status of the UI: see its output above)"; }
grep -q "UI: *$uri#ui" "$work/host.log" || { cat "$work/host.log"; fail "$host did not load the plug-in's own UI"; }

sleep 2 # the first frames, the analyser's start, the host's menu bar
# The editor's origin on the screen: the absolute position xwininfo gives after its size.
geometry=$(xwininfo -root -tree | awk '{ for (i = 1; i < NF; ++i) if ($i ~ /^900x500\+/) { print $(i + 1); exit } }')
[ -n "$geometry" ] || fail "cannot find where the editor lies on the screen"
origin_x=$(echo "$geometry" | cut -d+ -f2)
origin_y=$(echo "$geometry" | cut -d+ -f3)

import -window root "$shot"
crop() { # crop <file> <out> <x> <y> <width> <height>: a part of the editor
    convert "$1" -crop "$5x$6+$((origin_x + $3))+$((origin_y + $4))" +repage "$2"
}
crop "$shot" "$work/editor.png" 0 0 900 500
colours=$(convert "$work/editor.png" -format %k info:)
echo "editor at +$origin_x+$origin_y: $colours colours (screenshot $shot)"
[ "$colours" -ge 200 ] || fail "the editor looks blank ($colours colours in 900 x 500)"

# The Low Mids panel's active button: the third panel (x 257, y 212 at 900 x 500), the button
# at the right of its button row (the panel's 102, 119).
button_x=$((257 + 102)) button_y=$((212 + 119))
crop "$shot" "$work/before.png" $((button_x - 6)) $((button_y - 5)) 12 10
xdotool mousemove $((origin_x + button_x)) $((origin_y + button_y)) click 1
sleep 1
import -window root "${shot%.png}-clicked.png"
crop "${shot%.png}-clicked.png" "$work/after.png" $((button_x - 6)) $((button_y - 5)) 12 10
difference=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
echo "active button: $difference pixels changed by the click"
[ "${difference%% *}" -gt 10 ] 2>/dev/null || fail "a click on the Low Mids active button changed nothing in the editor"
kill -0 "$host_pid" 2>/dev/null || { cat "$work/host.log"; fail "$host ended after the click"; }
echo "$host editor: ok"
