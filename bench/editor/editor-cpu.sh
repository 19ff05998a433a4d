#!/usr/bin/env bash
# The editor's whole CPU as a user pays it: each subject runs on a private JACK server (dummy
# backend, 48 kHz, 256 frames) with jack_simple_client's two tones on its inputs, its window on a
# private Xvfb with openbox, for SECONDS seconds after a short settling; the figure is the
# process's CPU time (user + system, all threads: GL rasteriser, UI and audio) over that time,
# from /proc/PID/stat, as % of one core. Subjects, one after the other in one run:
#   lsp          LSP's parametric equaliser (x16 stereo) in jalv.gtk3 with its UI: the peer
#   sonavex      Sonavex with its editor shown
#   sonavex-none Sonavex with no editor
#   sonavex-software  Sonavex's editor with its OpenGL context detached (JUCE's software renderer):
#                what the editor's own painting costs, apart from the context's frames
#   ...-silence  the same with nothing connected to the inputs
# Sonavex runs in jalv.gtk3 when its LV2 bundle offers a UI, otherwise in SonavexEditorCpuHost,
# our own JACK host that shows the same editor (the report says which). BASELINE_HOST=path adds
# the subjects "baseline" and "baseline-silence": another build's SonavexEditorCpuHost.
# Usage: bench/editor/editor-cpu.sh [build-dir]   (SECONDS_PER_SUBJECT, default 20)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${SECONDS_PER_SUBJECT:-20}
settle=3
host=$build/bench/editor/SonavexEditorCpuHost
lsp_uri=http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo
# The plug-in's URI: the manifest's first subject that is no fragment (the UI's is "...#ui").
sonavex_uri=$(sed -n 's/^<\(https\?:[^>#]*\)>$/\1/p' "$build"/Sonavex_artefacts/Release/LV2/Sonavex.lv2/manifest.ttl 2>/dev/null | head -n 1)
ticks=$(getconf CLK_TCK)

work=$(mktemp -d)
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    sh "$root/tests/support/xvfb-display.sh" stop "$work/xvfb"
    rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb openbox jackd jack_simple_client jack_connect jack_lsp jalv.gtk3; do
    command -v "$tool" >/dev/null || { echo "editor-cpu: $tool is missing" >&2; exit 1; }
done
[[ -x $host ]] || { echo "editor-cpu: $host was not built (JACK's development files missing?)" >&2; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LV2_PATH=$build/Sonavex_artefacts/Release/LV2:/usr/lib/lv2

# A private display (a free one from :100 up: never :0, where programs without DISPLAY would
# meet it), a window manager (bare Xvfb upsets some hosts), a JACK server.
sh "$root/tests/support/xvfb-display.sh" start "$work/xvfb" 1920x1080x24 >/dev/null \
    || { echo "editor-cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=$(cat "$work/xvfb")
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

export JACK_DEFAULT_SERVER=sonavex-cpu-$$ JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { echo "editor-cpu: jackd did not start" >&2; exit 1; }

jack_simple_client tones >"$work/tones.log" 2>&1 &
pids+=($!)

# The audio input ports of a client, once it has registered them.
inputs_of() # client
{
    jack_lsp -p -t | awk -v client="$1:" '
        index ($0, client) == 1 { port = $0; next }
        /properties:/ && port != "" && /input/ { isInput = 1; next }
        /audio/ && port != "" { if (isInput) print port; port = ""; isInput = 0 }'
}

cpu_ticks() # pid
{
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

measure() # label connect(yes|no) client command...
{
    local label=$1 connect=$2 client=$3
    shift 3
    "$@" >"$work/$label.log" 2>&1 &
    local pid=$!
    pids+=("$pid")

    local ports=()
    for _ in $(seq 100); do
        mapfile -t ports < <(inputs_of "$client")
        (( ${#ports[@]} >= 2 )) && break
        sleep 0.1
    done
    if (( ${#ports[@]} < 2 )); then
        echo "editor-cpu: $label registered no inputs (see its log below)" >&2
        tail -n 20 "$work/$label.log" >&2
        exit 1
    fi
    if [[ $connect == yes ]]; then
        jack_connect tones:output1 "${ports[0]}"
        jack_connect tones:output2 "${ports[1]}"
    fi

    sleep "$settle"
    local before after
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    awk -v l="$label" -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" \
        'BEGIN { printf "%-22s %6.1f %%\n", l, 100.0 * t / hz / s }'
}

sonavex_in=SonavexEditorCpuHost
# (lv2info's whole output is read first: grep -q leaving early would fail the pipe.)
if [[ -n $sonavex_uri ]] && command -v lv2info >/dev/null \
    && grep -q '^[[:space:]]*UIs:' <<<"$(lv2info "$sonavex_uri" 2>/dev/null)"; then
    sonavex_in=jalv.gtk3
fi

echo "Sonavex's editor shown by: $sonavex_in; $seconds s per subject; CPU of one core"
measure lsp yes lsp jalv.gtk3 --jack-name=lsp "$lsp_uri"
if [[ $sonavex_in == jalv.gtk3 ]]; then
    measure sonavex yes sonavex jalv.gtk3 --jack-name=sonavex "$sonavex_uri"
else
    measure sonavex yes sonavex "$host" --name sonavex
fi
measure sonavex-none yes sonavex "$host" --no-editor --name sonavex
measure sonavex-software yes sonavex "$host" --no-opengl --name sonavex
if [[ -n ${BASELINE_HOST:-} ]]; then
    measure baseline yes baseline "$BASELINE_HOST" --name baseline
fi
measure lsp-silence no lsp jalv.gtk3 --jack-name=lsp "$lsp_uri"
if [[ $sonavex_in == jalv.gtk3 ]]; then
    measure sonavex-silence no sonavex jalv.gtk3 --jack-name=sonavex "$sonavex_uri"
else
    measure sonavex-silence no sonavex "$host" --name sonavex
fi
if [[ -n ${BASELINE_HOST:-} ]]; then
    measure baseline-silence no baseline "$BASELINE_HOST" --name baseline
fi
