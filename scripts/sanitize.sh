#!/usr/bin/env bash
# Builds and runs the tests under a sanitizer, with Debian's clang 14, in a build tree of its own.
#
#   scripts/sanitize.sh tsan [build-dir]   ThreadSanitizer: the engine, display and editor tests and
#                                          the stress host (only the targets those need are built)
#   scripts/sanitize.sh asan [build-dir]   AddressSanitizer + UndefinedBehaviorSanitizer (and
#                                          LeakSanitizer): the whole suite but the Windows/Wine
#                                          tests and those that load our plug-ins into Ardour
#
# Any sanitizer report fails the test that made it. The reports are kept in
# <build-dir>/sanitizer-logs/ and summarised at the end, one line per distinct report.
# Environment: JOBS (default 6), CTEST_ARGS (extra arguments for ctest, e.g. "-R Editor").
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-}
jobs=${JOBS:-6}
suppressions=$root/scripts/sanitizers

case "$kind" in
    tsan) sanitizer=thread  ;;
    asan) sanitizer=address ;;
    *) echo "usage: scripts/sanitize.sh tsan|asan [build-dir]" >&2; exit 2 ;;
esac
build=${2:-$root/build-$kind}

"$root/scripts/install-deps.sh"
for package in clang-14 libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        echo "sanitize: installing clang-14 and its sanitizer runtimes"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends clang-14 libclang-rt-14-dev >/dev/null
        break
    fi
done

cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DSONAVEX_SANITIZER=$sanitizer \
      -DSONAVEX_BUILD_BENCHMARKS=OFF >/dev/null

logs=$build/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"

if [[ $kind == tsan ]]; then
    # Only what the selected tests run: ninja builds the files their commands name (test
    # executables, the plug-in module, helper hosts) with everything those depend on. A test
    # executable not built yet is listed as <target>_NOT_BUILT with its path as the command.
    # The fuzz replays (engine and tools labels) parse one input on one thread: nothing for
    # ThreadSanitizer to see, and the asan configuration runs them.
    selection=(-L 'engine|display|editor' -E '^SonavexFuzzReplay')
    stress=(-R '^SonavexStress')
    mapfile -t outputs < <(python3 - "$build" <<'PYTHON'
import json, os, re, subprocess, sys
build = os.path.realpath(sys.argv[1])

def tests(*selection):
    listing = subprocess.run(["ctest", "--test-dir", build, "-N", "--show-only=json-v1", *selection],
                             capture_output=True, text=True, check=True).stdout
    return json.loads(listing).get("tests", [])

ninja = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True, text=True).stdout
known = {os.path.realpath(os.path.join(build, line.rsplit(":", 1)[0])) for line in ninja.splitlines()}
wanted = tests("-L", "engine|display|editor") + tests("-R", "^SonavexStress")
# A test executable that is not built yet has no labels: gtest_discover_tests lists it as
# <target>_NOT_BUILT, with no labels and no path: its ctest file lies in the test's folder, and
# the folders under tests/ are named after the labels.
seen = set()
for test in tests():
    name = test["name"]
    folder = os.path.relpath(next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), build), build)
    if name.endswith("_NOT_BUILT") and re.match(r"tests/(engine|display|editor|stress)(/|$)", folder):
        seen.add(name)
        print(name[: -len("_NOT_BUILT")])
for test in wanted:
    for word in test.get("command", []):
        path = os.path.realpath(word)
        if path in known and path not in seen:
            seen.add(path)
            print(os.path.relpath(path, build))
PYTHON
)
    if (( ${#outputs[@]} == 0 )); then
        echo "sanitize: found nothing to build for the selected tests" >&2
        exit 1
    fi
    # The stress host (not yet built, its test has no command to read) loads the VST3 module.
    cmake --build "$build" -j "$jobs" --target "${outputs[@]}" SonavexStressHost Sonavex_VST3
    cmake -S "$root" -B "$build" >/dev/null    # discovers the tests of the executables just built

    export TSAN_OPTIONS="suppressions=$suppressions/tsan.supp second_deadlock_stack=1 history_size=4 exitcode=66 log_path=$logs/tsan"
else
    # JUCE's LV2 helper runs the built module during the build: no leak check there.
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "$jobs"
    # The Windows tests run under Wine; Ardour and the Debian package test load our plug-ins into
    # programs without the sanitizer runtime, which cannot load an instrumented module.
    selection=(-LE windows -E 'SonavexArdourRoundTrip|SonavexDebianPackage')
    stress=()

    export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 detect_stack_use_after_return=0 log_path=$logs/asan"
    export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 suppressions=$suppressions/ubsan.supp log_path=$logs/ubsan"
    # Mesa's driver is loaded by libGL and unloaded again before LeakSanitizer reports, which then
    # cannot name its frames (nor match them against lsan.supp): preloaded, it stays.
    mesa_driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -1 || true)
    if [[ -n $mesa_driver ]]; then
        export LD_PRELOAD=$mesa_driver${LD_PRELOAD:+:$LD_PRELOAD}
    fi
fi

status=0
ctest --test-dir "$build" -j "$jobs" --output-on-failure "${selection[@]}" ${CTEST_ARGS:-} || status=1
if (( ${#stress[@]} )); then
    ctest --test-dir "$build" --output-on-failure "${stress[@]}" ${CTEST_ARGS:-} || status=1
fi

echo
echo "sanitize: distinct reports (logs in $logs):"
if compgen -G "$logs/*" >/dev/null; then
    grep -h '^SUMMARY: ' "$logs"/* | sort | uniq -c | sort -rn || true
    echo "sanitize: $(grep -h '^SUMMARY: ' "$logs"/* | sort -u | wc -l) distinct, $(grep -h '^SUMMARY: ' "$logs"/* | wc -l) in all"
else
    echo "  none"
fi
exit $status
