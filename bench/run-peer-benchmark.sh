#!/usr/bin/env bash
# The peer benchmark: Sonavex next to Debian's LV2 equalisers, printed as a Markdown table.
#
#   bench/run-peer-benchmark.sh [build-dir]        (as root on Debian 12; a few minutes)
#
# What it does:
#   1. installs the peers with apt-get (lsp-plugins-lv2, x42-plugins, calf-plugins, zam-plugins,
#      and valgrind); they are run as black boxes, never built from source. CI does not run this
#      script, so scripts/install-deps.sh does not list them.
#   2. builds SonavexLv2PeerBench (bench/lv2: one lilv host for Sonavex's LV2 build and the peers,
#      control ports or patch properties) and SonavexVst3PeerBench (bench/tools: Sonavex's VST3
#      build through JUCE's VST3 hosting) in the build directory (default: build/).
#   3. times every case: stereo 48 kHz white noise, six peaking bands at +6 dB (80 Hz to 12 kHz,
#      Q 1; a peer with fewer bells uses its shelves), at blocks 512 and 64, under static
#      settings, with one band's frequency automated every block, and (Sonavex) all six
#      frequencies automated with a type switch every 16th block. The measuring thread is
#      pinned to one core; the cases take turns; ns per sample and channel are the median over
#      the repetitions and the rounds. Allocations are counted inside run()/process() only.
#   4. counts instructions (Ir per sample and channel) of the same cases under
#      valgrind --tool=callgrind, collecting only inside the processing calls: the stable
#      figure on a noisy machine.
#   5. with gdb installed, lists where Sonavex's allocations inside one processing call come from
#      (bench/allocation-sources.sh: ours, JUCE's wrapper or the host side).
#   6. writes the table to docs/benchmarks.md (the README links it; the file is this script's
#      alone, edit nothing in it by hand), prints it, and keeps it with the raw results in <out>.
#
# Environment: JOBS (build jobs, default 6), PEERBENCH_CPU (core to pin to; default the idlest),
# PEERBENCH_ROUNDS (5), PEERBENCH_REPS (11 per round), PEERBENCH_SECONDS (0.5 s of audio per
# case and repetition), PEERBENCH_CALLGRIND=0 (skip the instruction counts),
# PEERBENCH_ALLOCATION_SOURCES=0 (skip step 5), PEERBENCH_INSTALL=0 (skip apt-get),
# PEERBENCH_OUT (default <build-dir>/peer-benchmark), PEERBENCH_DOC (the page to write; default
# docs/benchmarks.md in the repo).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
out=${PEERBENCH_OUT:-$build/peer-benchmark}
doc=${PEERBENCH_DOC:-$root/docs/benchmarks.md}
rounds=${PEERBENCH_ROUNDS:-5}
reps=${PEERBENCH_REPS:-11}
seconds=${PEERBENCH_SECONDS:-0.5}

say() { echo "peer-benchmark: $*" >&2; }

# The core to measure on: PEERBENCH_CPU, or the one of this process's cores that was idlest over
# half a second (the machine may be shared).
idlest_cpu() {
    local allowed before after
    allowed=$(taskset -cp $$ 2>/dev/null | awk -F': ' '{ print $2 }')
    before=$(grep '^cpu[0-9]' /proc/stat); sleep 0.5; after=$(grep '^cpu[0-9]' /proc/stat)
    paste <(echo "$before") <(echo "$after") | awk -v allowed="$allowed" '
        BEGIN { n = split(allowed, ranges, ","); for (i = 1; i <= n; ++i) { if (split(ranges[i], r, "-") == 1) r[2] = r[1]; for (c = r[1]; c <= r[2]; ++c) ok[c] = 1 } }
        { cpu = substr($1, 4) + 0; idle = $(NF / 2 + 5) - $5; if ((allowed == "" || cpu in ok) && (best == "" || idle > bestIdle)) { best = cpu; bestIdle = idle } }
        END { print best }'
}
cpu=${PEERBENCH_CPU:-$(idlest_cpu)}
cpu_args=()
[[ -n "$cpu" ]] && cpu_args=(--cpu "$cpu") && say "measuring on CPU $cpu"

# 1. The peers.
peers=(lsp-plugins-lv2 x42-plugins calf-plugins zam-plugins valgrind)
if [[ "${PEERBENCH_INSTALL:-1}" != 0 ]]; then
    missing=()
    for p in "${peers[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        say "installing ${missing[*]}"
        apt-get install -y "${missing[@]}" >&2 || { apt-get update >&2 && apt-get install -y "${missing[@]}" >&2; }
    fi
fi

# 2. The two programs (their build's output on stderr: stdout is the table's).
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$build" -j "${JOBS:-6}" --target SonavexLv2PeerBench SonavexVst3PeerBench >&2
lv2_bench=$build/bench/lv2/SonavexLv2PeerBench
vst3_bench=$build/bench/tools/SonavexVst3PeerBench

mkdir -p "$out"
rm -f "$out"/timing.tsv "$out"/callgrind.tsv "$out"/callgrind.out*

# 3. Timing: the two programs take turns, round by round.
for ((round = 1; round <= rounds; ++round)); do
    say "timing, round $round of $rounds"
    for bench in "$lv2_bench" "$vst3_bench"; do
        "$bench" --reps "$reps" --seconds "$seconds" "${cpu_args[@]}" 2>>"$out/stderr.log" >"$out/run.tsv" \
            || say "$(basename "$bench") reported a failure (see $out/stderr.log)"
        grep -E '^(result|peer)' "$out/run.tsv" >>"$out/timing.tsv" || true
    done
done

# 4. Instruction counts: one valgrind run per program, one dump per case.
if [[ "${PEERBENCH_CALLGRIND:-1}" != 0 ]]; then
    for bench in "$lv2_bench" "$vst3_bench"; do
        say "instruction counts: $(basename "$bench") under callgrind"
        valgrind --tool=callgrind --collect-atstart=no --compress-strings=no \
            --callgrind-out-file="$out/callgrind.out.$(basename "$bench")" \
            "$bench" --callgrind "${cpu_args[@]}" >/dev/null 2>>"$out/stderr.log" \
            || say "$(basename "$bench") under callgrind reported a failure (see $out/stderr.log)"
    done
    # "desc: Trigger: Client Request: peerbench|<plug-in>|<format>|<mode>|<block>|<samples x channels>", then
    # "summary: <Ir>". For the VST3 also the component's own share: process() inside JUCE's host.
    for dump in "$out"/callgrind.out.*.[0-9]*; do
        component=$(callgrind_annotate --inclusive=yes --threshold=100 "$dump" 2>/dev/null |
                    awk '/ juce::JuceVST3Component::process\(Steinberg::Vst::ProcessData&\)/ && !found { gsub(/,/, "", $1); print $1; found = 1 }' || true)
        awk -v component="${component:-}" '
             /^desc: Trigger: Client Request: peerbench\|/ { sub(/^desc: Trigger: Client Request: /, ""); name = $0 }
             /^summary:/ { ir = $2 }
             END { if (name != "") { split(name, f, "|"); printf "callgrind\t%s\t%s\t%s\t%s\t%.1f\t%s\n", f[2], f[3], f[4], f[5], ir / f[6],
                                     component != "" ? sprintf("%.1f", component / f[6]) : "-" } }' "$dump"
    done >>"$out/callgrind.tsv"
else
    : >"$out/callgrind.tsv"
fi

# 5. Where Sonavex's allocations come from (one block at 64 samples, under gdb).
: >"$out/allocation-sources.md"
if [[ "${PEERBENCH_ALLOCATION_SOURCES:-1}" != 0 ]] && command -v gdb >/dev/null; then
    say "allocation sources under gdb"
    {
        echo
        echo "Allocations inside one processing call of Sonavex (block 64, the 101st block, found with gdb; bench/allocation-sources.sh)."
        echo "Slowed down by gdb, the VST3 host's message thread hands some automated values to the plug-in before process() does, so a VST3 block can show fewer than the counts above."
        echo
        for mode in static one all; do
            for format in LV2 VST3; do
                if [[ $format == LV2 ]]; then
                    sources=$("$root/bench/allocation-sources.sh" "$lv2_bench" Lv2PeerSubject "$mode" 64 --only Sonavex || true)
                else
                    sources=$("$root/bench/allocation-sources.sh" "$vst3_bench" HostedPluginSubject "$mode" 64 || true)
                fi
                listed=$(echo "$sources" | awk -F'\t' 'NF == 3 { printf "%s%d %s (%s)", sep, $1, $3, $2; sep = ", " }')
                echo "- Sonavex $format, $mode: ${listed:-none}"
            done
        done
    } >"$out/allocation-sources.md"
fi

# 6. The table.
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
dirty=$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null | grep -q . && echo " (with local changes)" || true)
cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)

awk -F'\t' -v commit="$commit$dirty" -v cpu="${cpu:+CPU $cpu, }$cpu_model" -v rounds="$rounds" -v reps="$reps" '
    function median(key,    n, i, j, t, v) {
        n = count[key]
        for (i = 1; i <= n; ++i) v[i] = values[key, i]
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    function cell(value, best, digits) {
        if (value == "") return "-"
        return best > 0 ? sprintf("%." digits "f (%.2fx)", value, value / best) : sprintf("%." digits "f", value)
    }
    function modeName(m) {
        return m == "static" ? "static settings" : m == "one" ? "one band'"'"'s frequency automated every block" \
             : "all six frequencies automated every block, a type switch every 16th block"
    }
    $1 == "result" {
        key = $2 SUBSEP $3 SUBSEP $4 SUBSEP $5
        values[key, ++count[key]] = $6
        allocs[key] = $8
        if ($5 == 512 || gain[$2 SUBSEP $3 SUBSEP $4] == "") gain[$2 SUBSEP $3 SUBSEP $4] = $9
        if (!(($2 SUBSEP $3 SUBSEP $4) in seen)) { seen[$2 SUBSEP $3 SUBSEP $4] = 1; order[++rows] = $2 SUBSEP $3 SUBSEP $4 }
    }
    $1 == "peer" && $2 != "Sonavex" && !($2 in note) { note[$2] = $5; reference[$2] = $4; peers[++numPeers] = $2 }
    $1 == "callgrind" { ir[$2 SUBSEP $3 SUBSEP $4 SUBSEP $5] = $6; if ($7 != "-") component[$2 SUBSEP $3 SUBSEP $4 SUBSEP $5] = $7 }
    END {
        for (key in count) ns[key] = median(key)
        # The best peer per settings and block, by time and by instructions; the "all" rows are
        # compared with the best peer under one automated band (the peers have no type switches).
        for (key in ns) {
            split(key, k, SUBSEP)
            if (k[1] == "Sonavex" || reference[k[1]] == "0") continue
            m = k[3]; b = k[4]
            if (bestNs[m, b] == "" || ns[key] < bestNs[m, b]) bestNs[m, b] = ns[key]
            if ((key in ir) && (bestIr[m, b] == "" || ir[key] < bestIr[m, b])) bestIr[m, b] = ir[key]
        }
        print "| Plug-in | Settings | ns, block 512 | Ir, block 512 | allocs/block | ns, block 64 | Ir, block 64 | allocs/block | out/in |"
        print "|---|---|---|---|---|---|---|---|---|"
        for (mi = 1; mi <= 3; ++mi) {
            m = mi == 1 ? "static" : mi == 2 ? "one" : "all"
            ref = m == "all" ? "one" : m
            for (r = 1; r <= 2 * rows; ++r) {
                split(order[(r - 1) % rows + 1], k, SUBSEP)
                # Sonavex first, then the peers.
                if (k[3] != m || (r <= rows) != (k[1] == "Sonavex")) continue
                line = "| " (k[1] == "Sonavex" ? "**Sonavex** " k[2] : k[1]) " | " modeName(m)
                for (bi = 1; bi <= 2; ++bi) {
                    b = bi == 1 ? 512 : 64
                    key = k[1] SUBSEP k[2] SUBSEP m SUBSEP b
                    line = line " | " cell(ns[key], bestNs[ref, b], 1) " | " cell(ir[key], bestIr[ref, b], 0) \
                                " | " (key in allocs ? sprintf("%.3g", allocs[key]) : "-")
                }
                print line " | " sprintf("%+.1f dB", gain[k[1] SUBSEP k[2] SUBSEP m]) " |"
                # The VST3 component alone: its process() without the JUCE hosting around it (Ir only).
                if ((k[1] SUBSEP k[2] SUBSEP m SUBSEP 512) in component || (k[1] SUBSEP k[2] SUBSEP m SUBSEP 64) in component) {
                    line = "| " (k[1] == "Sonavex" ? "**Sonavex** " k[2] : k[1]) ", component alone | " modeName(m)
                    for (bi = 1; bi <= 2; ++bi) {
                        b = bi == 1 ? 512 : 64
                        key = k[1] SUBSEP k[2] SUBSEP m SUBSEP b
                        line = line " | - | " cell(component[key], bestIr[ref, b], 0) " | -"
                    }
                    print line " | |"
                }
            }
        }
        print ""
        print "ns: per sample and channel, median of " rounds " rounds x " reps " repetitions, one pinned core (" cpu ")."
        print "Ir: instructions per sample and channel inside the processing calls (valgrind --tool=callgrind);"
        print "VST3 \"component alone\": the part inside the plug-in'"'"'s process(), without JUCE'"'"'s VST3 hosting around it."
        print "(Nx): against the best peer under the same settings and block size; the all-automated rows"
        print "against the best peer with one band automated. allocs/block: heap allocations on the"
        print "processing thread inside run() (LV2) or process() (VST3, the host side of JUCE included)."
        print "out/in: output over input power, a check that the settings took effect."
        for (p = 1; p <= numPeers; ++p)
            print "- " peers[p] ": " note[peers[p]] (reference[peers[p]] == "0" ? " (fewer bands: never the best peer)" : "")
        print "Measured at commit " commit "."
        for (ti = 1; ti <= 2; ++ti) {
            f = ti == 1 ? "LV2" : "VST3"
            s = ns["Sonavex" SUBSEP f SUBSEP "static" SUBSEP 64]; a = ns["Sonavex" SUBSEP f SUBSEP "all" SUBSEP 64]
            if (s > 0 && a > 0) printf "Sonavex %s, block 64: all automated / static = %.2fx (ns)%s.\n", f, a / s, \
                (ir["Sonavex" SUBSEP f SUBSEP "static" SUBSEP 64] > 0 ? sprintf(", %.2fx (Ir)", ir["Sonavex" SUBSEP f SUBSEP "all" SUBSEP 64] / ir["Sonavex" SUBSEP f SUBSEP "static" SUBSEP 64]) : "")
        }
    }' "$out/timing.tsv" "$out/callgrind.tsv" >"$out/peer-benchmark.md"
cat "$out/allocation-sources.md" >>"$out/peer-benchmark.md"
{
    echo "# Peer benchmark"
    echo
    echo "Written by \`bench/run-peer-benchmark.sh\`; its next run replaces this page. What it measures and"
    echo "how: [README.md, \"Benchmarks\"](../README.md#benchmarks)."
    echo
    cat "$out/peer-benchmark.md"
} >"$doc"
cat "$out/peer-benchmark.md"
say "wrote $doc"
