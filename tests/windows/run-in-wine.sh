#!/usr/bin/env bash
# Runs a Windows console program under Wine for the tests: its own 64-bit prefix (made on first
# use, under a lock so that parallel tests share one), no display, no Mono/Gecko set-up, no Wine
# diagnostics. Arguments that are absolute Unix paths, alone or as the value of --option=, are
# handed over as Z:\ paths.
#
# Usage: run-in-wine.sh --init <prefix>
#        run-in-wine.sh <prefix> <program.exe> [arguments...]
set -euo pipefail

init_only=0
if [[ ${1:-} == --init ]]; then
    init_only=1
    shift
fi
if (( $# < (init_only ? 1 : 2) )); then
    echo "usage: run-in-wine.sh --init <prefix> | <prefix> <program.exe> [arguments...]" >&2
    exit 2
fi

mkdir -p "$(dirname "$1")"
prefix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift

unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

(
    flock 9
    if [[ ! -f $prefix/system.reg ]]; then
        wineboot --init >/dev/null 2>&1
        wineserver -w
    fi
) 9>"$prefix.lock"

if (( init_only )); then
    exit 0
fi

program=$1
shift
arguments=()
for argument in "$@"; do
    option=
    if [[ $argument =~ ^(--[A-Za-z0-9_-]+=)(/.*)$ ]]; then
        option=${BASH_REMATCH[1]}
        argument=${BASH_REMATCH[2]}
    fi
    if [[ $argument == /* ]]; then
        argument="Z:${argument//\//\\}"
    fi
    arguments+=("$option$argument")
done

exec wine "$program" "${arguments[@]}"
