#!/usr/bin/env bash
# Where the heap allocations inside one processing call come from, for the peer benchmark's table.
#
#   bench/allocation-sources.sh <peer-bench program> <subject class> <mode> <block> [program options]
#
# Runs the program (SonavexLv2PeerBench or SonavexVst3PeerBench) under gdb, lets 100 blocks pass,
# then takes a backtrace of every allocation on the processing thread (glibc's allocators, which
# the benchmark's counter forwards everything to) until the next block starts,
# and prints one line per source:  <count>  <ours|JUCE|host>  <function>
#   ours: the innermost frame in the plug-in's binary that is not JUCE's or the C++ library's
#   JUCE: the allocation comes from JUCE code compiled into the plug-in (its wrappers) only
#   host: no frame in the plug-in's binary (the hosting side)
# <subject class> is the BenchSubject the program runs: Lv2PeerSubject or HostedPluginSubject.
set -euo pipefail
program=$1 subject=$2 mode=$3 block=$4
shift 4

script=$(mktemp)
trap 'rm -f "$script"' EXIT
cat >"$script" <<EOF
set pagination off
set print thread-events off
set confirm off
break $subject::runBlock
ignore 1 100
run
delete 1
$(for f in __libc_malloc __libc_calloc __libc_realloc __libc_memalign; do
    printf 'eval "break %s thread %%d", $_thread\ncommands\nbt 40\ncontinue\nend\n' "$f"
done)
eval "break $subject::prepareBlock thread %d", \$_thread
commands
kill
quit
end
continue
EOF

timeout 300 gdb -q -batch -x "$script" --args "$program" --modes "$mode" --blocks "$block" --reps 1 --seconds 1 "$@" 2>/dev/null |
awk '
    function classify(    i, name, plugin, first) {
        if (depth == 0) return
        plugin = ""; first = ""
        for (i = 1; i <= depth; ++i) {
            if (frames[i] !~ /Sonavex\.so|libSonavex\.so/) continue
            name = frames[i]; sub(/^#[0-9]+ +(0x[0-9a-f]+ in )?/, "", name); sub(/\(.*$/, "", name)
            n = split(name, words, " "); name = words[n]
            if (first == "") first = name
            if (name !~ /^(juce::|std::|__|operator |Steinberg::)/ && plugin == "") plugin = name
        }
        source = plugin != "" ? "ours\t" plugin : first != "" ? "JUCE\t" first : "host\t" innermost
        ++count[source]
        depth = 0
    }
    /^#0 / { classify(); innermost = "" }
    /^#[0-9]+ / {
        frames[++depth] = $0
        if (innermost == "" && $0 !~ /alloc|operator new/) { innermost = $0; sub(/^#[0-9]+ +(0x[0-9a-f]+ in )?/, "", innermost); sub(/ \(.*$/, "", innermost) }
    }
    END { classify(); for (s in count) printf "%d\t%s\n", count[s], s }' | sort -rn
