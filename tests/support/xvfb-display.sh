#!/bin/sh
# Starts or stops a private virtual X display: xvfb-display.sh start STATE [SCREEN] | stop STATE
# (SCREEN: WIDTHxHEIGHTxDEPTH, 1600x1000x24 unless given).
# The display number is a free one from a high range (:100 to :899, tried until Xvfb takes one;
# its lock file makes that race-free), never :0, where programs run without DISPLAY connect (JUCE
# falls back to ":0.0"), so runs of other checkouts, a desktop or a stale server never meet these
# tests and tests without a display never meet this server. "start" writes the display's name (":N") as the only
# line of STATE once the server accepts connections, and fails, printing why, when it cannot
# start; "stop" ends that server (SIGTERM: it removes its own socket and /tmp/.XN-lock).
set -eu
action=$1
state=$2
screen=${3:-1600x1000x24}
pidfile=$state.pid
log=$state.log

stop_server() {
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidfile"
}

case "$action" in
    start)
        stop_server
        rm -f "$state" "$state.number"
        if ! command -v Xvfb >/dev/null 2>&1; then
            echo "xvfb-display: Xvfb is not installed (scripts/install-deps.sh installs it)" >&2
            exit 1
        fi
        # Xvfb writes the number to descriptor 3 when it is ready and exits at once when the
        # display is taken; its output goes to the log so that ctest, which waits for a test's
        # output to close, does not wait for the server.
        number=$(( 100 + $$ % 800 ))
        attempts=0
        while :; do
            rm -f "$state.number"
            Xvfb ":$number" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$state.number" </dev/null >"$log" 2>&1 &
            echo $! > "$pidfile"
            tries=0
            until grep -q '^[0-9][0-9]*$' "$state.number" 2>/dev/null; do
                if ! kill -0 "$(cat "$pidfile")" 2>/dev/null || [ $tries -ge 200 ]; then
                    break
                fi
                sleep 0.05
                tries=$((tries + 1))
            done
            grep -q '^[0-9][0-9]*$' "$state.number" 2>/dev/null && break
            taken=0
            grep -q 'already running\|already active' "$log" && taken=1
            stop_server
            attempts=$((attempts + 1))
            if [ $taken = 0 ] || [ $attempts -ge 64 ]; then
                echo "xvfb-display: Xvfb did not start on :$number; its log ($log) ends:" >&2
                tail -n 20 "$log" >&2
                exit 1
            fi
            number=$(( 100 + (number - 100 + 1) % 800 ))
        done
        echo ":$(cat "$state.number")" > "$state"
        rm -f "$state.number"
        echo "xvfb-display: Xvfb serves $(cat "$state")"
        ;;
    stop)
        stop_server
        rm -f "$state"
        ;;
    *)
        echo "usage: xvfb-display.sh start STATE [SCREEN] | stop STATE" >&2
        exit 2
        ;;
esac
