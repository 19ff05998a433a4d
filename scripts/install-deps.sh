#!/usr/bin/env bash
# Installs what building and testing Sonavex needs, from Debian's packages. Idempotent: packages
# already present are left alone, and 'apt-get update' runs only when something is missing.
# Usage: scripts/install-deps.sh [--windows]   (--windows adds the MinGW-w64 cross toolchain and Wine)
set -euo pipefail

packages=(
    # toolchain
    g++ make cmake ninja-build pkg-config git ca-certificates file
    # the fuzz tree (scripts/build-fuzz.sh): clang with libFuzzer and the sanitizer runtimes
    clang-14 libclang-rt-14-dev
    # JUCE and what a GUI plug-in build links against
    juce-modules-source libxcursor-dev
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev valgrind
    # hosts and checks: LV2 tools, a virtual display, screenshots and pointer control
    lilv-utils lv2-dev liblilv-dev sordi xvfb xauth x11-utils libxtst-dev xdotool imagemagick libgl1-mesa-dri
    # the font the plot tests read their labels in
    fonts-dejavu-core
    # a real DAW for the round-trip tests (Ardour, run headless; about 200 MB with what it needs),
    # sox to read exported levels
    ardour sox
    # the LV2 in the Linux hosts: jalv (console, GTK 3, Qt 5 with its X11 embedding), a JACK
    # server and the JACK headers for the tests' tone meter, Audacity, a window manager for its
    # dialogs
    jalv jackd2 libjack-jackd2-dev libqt5x11extras5 audacity openbox
    # the Debian package: shared-library dependencies and its checks
    dpkg-dev lintian
    # the editor's CPU benchmark (bench/editor/editor-cpu.sh): JACK, a host with the peer's UI,
    # a window manager for the virtual display
    jackd2 libjack-jackd2-dev jalv lsp-plugins-lv2 openbox
)

if [[ "${1:-}" == "--windows" ]]; then
    packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if (( ${#missing[@]} == 0 )); then
    exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages: ${missing[*]}; run this script as root (or with sudo)" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
source "$(dirname "${BASH_SOURCE[0]}")/logged-step.sh"
log=$(mktemp --tmpdir sonavex-install-deps.XXXXXX.log)
export DEBIAN_FRONTEND=noninteractive
run_logged_step "apt-get update" "$log" apt-get update -q
run_logged_step "apt-get install" "$log" apt-get install -y -q --no-install-recommends "${missing[@]}"
rm -f "$log"
