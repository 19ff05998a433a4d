# Sourced by the host tests: a private virtual X display (tests/support/xvfb-display.sh) and,
# where a host needs one, a small window manager (dialogs that take the keyboard focus).
#   start_private_display <work-folder>   sets and exports DISPLAY
#   start_window_manager <work-folder>    (after start_private_display)
#   stop_private_display                  ends both (the test's cleanup calls it)
# After host-test-common.sh.

display_script=$(cd "$(dirname "$0")/../../support" && pwd)/xvfb-display.sh
display_state=
window_manager_pid=

start_private_display() {
    display_state="$1/display"
    sh "$display_script" start "$display_state" > "$1/display.log" 2>&1 || { cat "$1/display.log"; fail "no private display"; }
    DISPLAY=$(cat "$display_state")
    export DISPLAY
}

start_window_manager() {
    require_tools openbox xprop
    openbox --sm-disable > "$1/openbox.log" 2>&1 &
    window_manager_pid=$!
    tries=50
    # (grep reads all of it: a caller's pipefail would count an early exit's SIGPIPE as failure)
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || { cat "$1/openbox.log"; fail "the window manager did not start"; }
        sleep 0.1
    done
}

stop_private_display() {
    if [ -n "$window_manager_pid" ]; then
        kill "$window_manager_pid" 2>/dev/null && wait "$window_manager_pid" 2>/dev/null || true
        window_manager_pid=
    fi
    if [ -n "$display_state" ]; then
        sh "$display_script" stop "$display_state" >/dev/null 2>&1 || true
        display_state=
    fi
}
