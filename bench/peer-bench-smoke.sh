#!/bin/sh
# ctest: the peer benchmark's two programs still drive Sonavex (no peers needed): every settings
# mode at both block sizes gives a result, and the output gain shows the six +6 dB peaks were set
# (white noise comes out between +4 and +8 dB). Nothing here is timed against a target.
# Usage: peer-bench-smoke.sh <SonavexLv2PeerBench> <SonavexVst3PeerBench>
set -eu
status=0

for program in "$1" "$2"; do
    output=$("$program" --only Sonavex --reps 1 --seconds 0.02 --warmup 0.05) || {
        echo "FAIL: $program exited with $?"; status=1; continue; }

    # result  Sonavex  <format>  <mode>  <block>  <ns median>  <ns min>  <allocs/block>  <gain dB>
    echo "$output" | awk -F'\t' -v program="$(basename "$program")" '
        $1 == "result" && $2 == "Sonavex" {
            ++results
            if ($9 < 4 || $9 > 8) { printf "FAIL: %s %s block %s: output gain %s dB\n", program, $4, $5, $9; bad = 1 }
            if ($6 <= 0) { printf "FAIL: %s %s block %s: no time measured\n", program, $4, $5; bad = 1 }
        }
        END {
            if (results != 6) { printf "FAIL: %s: %d results, expected 6 (3 modes x 2 block sizes)\n", program, results; bad = 1 }
            if (!bad) printf "ok: %s\n", program
            exit bad
        }' || status=1
done

exit $status
