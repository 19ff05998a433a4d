#!/bin/sh
# Starts or stops a virtual X display for the packaging tests: xvfb-display.sh start|stop DISPLAY PIDFILE.
# A display that is already up is used as it is and left running. Without Xvfb nothing happens
# and the tests that need a display skip themselves.
set -eu
action=$1
display=$2
pidfile=$3
socket=/tmp/.X11-unix/X${display#:}

case "$action" in
    start)
        command -v Xvfb >/dev/null 2>&1 || exit 0
        [ -e "$socket" ] && exit 0
        Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        echo $! > "$pidfile"
        tries=0
        while [ ! -e "$socket" ] && [ $tries -lt 100 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        ;;
    stop)
        if [ -f "$pidfile" ]; then
            kill "$(cat "$pidfile")" 2>/dev/null || true
            rm -f "$pidfile"
        fi
        ;;
esac
