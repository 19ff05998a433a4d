# Sourced by the host tests: a virtual X display of their own, on a free display number away from
# those other tests take, so that no other test's windows or servers meet ours, and optionally the
# small window manager some hosts need (dialogs that take the keyboard focus, X atoms interned).
#   start_private_display <log-folder>   sets DISPLAY, private_display_pid
#   start_window_manager <log-folder>    sets window_manager_pid (after start_private_display)
#   stop_private_display                 ends both (called by the test's cleanup)
# fail() must be defined by the caller.

private_display_pid=
window_manager_pid=

start_private_display() {
    command -v Xvfb >/dev/null 2>&1 || fail "Xvfb is not installed (scripts/install-deps.sh installs it)"
    # A free number well above those that other tests and -displayfd take (they start at 0); the
    # server must still be ours and answering once its socket exists.
    local attempt number tries
    for attempt in 1 2 3 4 5 6 7 8; do
        number=$((200 + ($$ * 7 + attempt * 131) % 700))
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
        Xvfb ":$number" -screen 0 1600x1000x24 -nolisten tcp </dev/null > "$1/xvfb.log" 2>&1 &
        private_display_pid=$!
        tries=100
        while kill -0 "$private_display_pid" 2>/dev/null && ! xdpyinfo -display ":$number" >/dev/null 2>&1; do
            tries=$((tries - 1))
            [ "$tries" -gt 0 ] || break
            sleep 0.1
        done
        if kill -0 "$private_display_pid" 2>/dev/null && xdpyinfo -display ":$number" >/dev/null 2>&1; then
            DISPLAY=:$number
            export DISPLAY
            return 0
        fi
        kill "$private_display_pid" 2>/dev/null && wait "$private_display_pid" 2>/dev/null || true
        private_display_pid=
    done
    cat "$1/xvfb.log"
    fail "Xvfb did not start on a free display"
}

start_window_manager() {
    command -v openbox >/dev/null 2>&1 || fail "openbox is not installed (scripts/install-deps.sh installs it)"
    openbox --sm-disable > "$1/openbox.log" 2>&1 &
    window_manager_pid=$!
    tries=50
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || { cat "$1/openbox.log"; fail "the window manager did not start"; }
        sleep 0.1
    done
}

stop_private_display() {
    for pid in $window_manager_pid $private_display_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    window_manager_pid=
    private_display_pid=
}
