# Sourced by the scripts: run_logged_step NAME LOG COMMAND... runs COMMAND with its output in LOG.
# On failure it says which step failed, where its log is and how the log ends, and returns the
# command's status (so that set -e ends the script there).
run_logged_step() {
    local name=$1 log=$2 status=0
    shift 2
    mkdir -p "$(dirname "$log")"
    "$@" >"$log" 2>&1 || status=$?
    if (( status != 0 )); then
        {
            echo "${0##*/}: $name failed (exit status $status); the last lines of $log:"
            tail -n 40 "$log" | sed 's/^/    /'
        } >&2
    fi
    return $status
}
