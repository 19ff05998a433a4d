#!/usr/bin/env bash
# Builds and runs the tests under a sanitizer, with Debian's clang 14, through the CMake presets
# of the same name (CMakePresets.json):
#
#   scripts/sanitize.sh tsan   ThreadSanitizer, in build-tsan/: the engine, display and editor
#                              tests and the stress host (target SonavexThreadSanitizerTests)
#   scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer (and LeakSanitizer),
#                              in build-asan/: the whole suite but the Windows/Wine tests and those
#                              that load our plug-ins into other makers' programs (Ardour, jalv,
#                              Audacity), which lack the sanitizer runtime
#
# Any sanitizer report fails the test that made it. The reports are kept in
# <build-dir>/sanitizer-logs/ and summarised at the end, one line per distinct report.
# Environment: JOBS (default 6), CTEST_ARGS (extra arguments for ctest, e.g. "-R Editor").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-}
jobs=${JOBS:-6}

case "$kind" in
    tsan) runs=(tsan tsan-stress) ;;   # the stress host on its own, after the rest
    asan) runs=(asan) ;;
    *) echo "usage: scripts/sanitize.sh tsan|asan" >&2; exit 2 ;;
esac
cd "$root"

scripts/install-deps.sh
cmake --preset "$kind"
cmake --build --preset "$kind" -j "$jobs"

logs=$root/build-$kind/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"

status=0
for run in "${runs[@]}"; do
    ctest --preset "$run" -j "$jobs" ${CTEST_ARGS:-} || status=1
done

echo
echo "sanitize: distinct reports (logs in $logs):"
if compgen -G "$logs/*" >/dev/null; then
    grep -h '^SUMMARY: ' "$logs"/* | sort | uniq -c | sort -rn || true
    echo "sanitize: $(grep -h '^SUMMARY: ' "$logs"/* | sort -u | wc -l) distinct, $(grep -h '^SUMMARY: ' "$logs"/* | wc -l) in all"
else
    echo "  none"
fi
exit $status
