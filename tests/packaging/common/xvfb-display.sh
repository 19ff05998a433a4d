#!/bin/sh
# Starts or stops a virtual X display for the packaging tests: xvfb-display.sh start|stop DISPLAY PIDFILE.
# A server that already runs on the display is used as it is and left running. Without Xvfb
# nothing happens and the tests that need a display skip themselves.
set -eu
action=$1
display=$2
pidfile=$3
number=${display#:}
socket=/tmp/.X11-unix/X$number
lock=/tmp/.X$number-lock

server_runs() {
    [ -e "$socket" ] && [ -f "$lock" ] && kill -0 "$(tr -d ' ' < "$lock")" 2>/dev/null
}

case "$action" in
    start)
        command -v Xvfb >/dev/null 2>&1 || exit 0
        server_runs && exit 0
        Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        echo $! > "$pidfile"
        tries=0
        while ! server_runs && [ $tries -lt 100 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        ;;
    stop)
        if [ -f "$pidfile" ]; then
            pid=$(cat "$pidfile")
            kill "$pid" 2>/dev/null || true
            tries=0
            while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
                sleep 0.1
                tries=$((tries + 1))
            done
            rm -f "$pidfile"
        fi
        ;;
esac
