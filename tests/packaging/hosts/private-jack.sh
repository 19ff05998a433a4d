# Sourced by the host tests: a private JACK server on the dummy backend (48 kHz, 256 frames), by a
# name of its own, so that no other test's or user's server meets it.
#   start_jack_server <work-folder>   exports JACK_DEFAULT_SERVER
#   stop_jack_server                  (the test's cleanup calls it)
# After host-test-common.sh.

jack_server_pid=

start_jack_server() {
    require_tools jackd jack_lsp
    JACK_DEFAULT_SERVER="sonavex-test-$$"
    export JACK_DEFAULT_SERVER
    # No real-time scheduling needed: the dummy backend only keeps time.
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$1/jackd.log" 2>&1 &
    jack_server_pid=$!
    wait_for jack_lsp system:playback_1 || { cat "$1/jackd.log"; fail "the JACK server did not start"; }
}

stop_jack_server() {
    if [ -n "$jack_server_pid" ]; then
        kill "$jack_server_pid" 2>/dev/null && wait "$jack_server_pid" 2>/dev/null || true
        jack_server_pid=
    fi
}
