# Sourced first by the host tests: failing, and waiting for something with a time limit.
#   fail <message>                     prints "FAIL: <message>" and ends the test
#   require_tools <tool...>            fails unless every tool is installed
#   wait_for <command...>              polls the command every 0.1 s for $step_timeout seconds
#   wait_for_exit <pid> <seconds>      until that child has ended; its exit status in exit_status

fail() { echo "FAIL: $*"; exit 1; }

require_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/install-deps.sh installs it)"
    done
}

wait_for() {
    tries=$((step_timeout * 10))
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

is_running() { kill -0 "$1" 2>/dev/null; }
has_ended() { ! is_running "$1"; }

exit_status=0
wait_for_exit() {
    saved_timeout=${step_timeout:-}
    step_timeout=$2
    wait_for has_ended "$1" || { step_timeout=$saved_timeout; return 1; }
    step_timeout=$saved_timeout
    exit_status=0
    wait "$1" 2>/dev/null || exit_status=$?
}
