#!/usr/bin/env bash
# Builds the static MinGW-w64 libraries that JUCE's image loaders need on Windows (libpng and
# libjpeg-turbo; zlib comes from Debian's libz-mingw-w64-dev), from Debian's own source packages.
# The sources are fetched with apt through a private configuration under the build directory
# that holds deb-src twins of this machine's configured Debian entries; the machine's own apt
# setup is not touched. Runs once per build tree: a finished prefix is left as it is.
#
# Usage: scripts/windows-third-party.sh <windows-build-dir>
# Result: <windows-build-dir>/third-party/prefix/{include,lib}; each step's output in
# <windows-build-dir>/third-party/logs/, whose last lines a failing step prints.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/logged-step.sh"
build=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${JOBS:-$(nproc)}
toolchain=$root/packaging/windows/mingw-w64-x86_64.cmake

work=$build/third-party
prefix=$work/prefix
logs=$work/logs
stamp=$prefix/.complete
if [[ -f $stamp ]]; then
    exit 0
fi

# ---- Debian source packages through a private apt configuration --------------------------------
apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src" "$logs"

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [[ -z $codename ]]; then
    echo "windows-third-party: cannot tell the Debian release from /etc/os-release" >&2
    exit 1
fi

# deb822 entries (*.sources): every paragraph whose first suite is this release (or one of its
# -updates/-security suites) is copied with "Types: deb-src".
shopt -s nullglob
: >"$apt_dir/sources.list.d/debian-src.sources"
for file in /etc/apt/sources.list.d/*.sources; do
    awk -v codename="$codename" '
        function flush() {
            if (para != "" && keep) { print para; print "" }
            para = ""; keep = 0
        }
        /^[[:space:]]*$/ { flush(); next }
        /^#/ { next }
        {
            line = $0
            if (line ~ /^Types:/) line = "Types: deb-src"
            if (line ~ /^Suites:/) {
                split(line, words, /[[:space:]]+/)
                if (words[2] == codename || index(words[2], codename "-") == 1) keep = 1
            }
            para = para (para == "" ? "" : "\n") line
        }
        END { flush() }' "$file" >>"$apt_dir/sources.list.d/debian-src.sources"
done
# One-line entries (sources.list, *.list): "deb [options] URI suite components".
: >"$apt_dir/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    awk -v codename="$codename" '
        $1 == "deb" {
            n = 2
            if ($n ~ /^\[/) { while ($n !~ /\]$/) n++; n++ }
            suite = $(n + 1)
            if (suite == codename || index(suite, codename "-") == 1) { $1 = "deb-src"; print }
        }' "$file" >>"$apt_dir/sources.list"
done
shopt -u nullglob
if [[ ! -s $apt_dir/sources.list && ! -s $apt_dir/sources.list.d/debian-src.sources ]]; then
    echo "windows-third-party: no Debian '$codename' entry found in /etc/apt to derive deb-src entries from" >&2
    exit 1
fi

apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root"
)

# Newest version first; a mirror whose index is ahead of its pool gets the next one.
fetch_source() { # <source package> <directory glob>
    local package=$1 pattern=$2 dir version
    dir=$(cd "$work/src" && compgen -G "$pattern" | head -n 1 || true)
    if [[ -z $dir ]]; then
        for version in $(apt-cache "${apt_options[@]}" showsrc "$package" | awk '/^Version:/ { print $2 }' |
                         sort -u | sort -r -V); do
            if (cd "$work/src" && apt-get "${apt_options[@]}" -q source --download-only "$package=$version" \
                    >"$logs/fetch-$package.log" 2>&1); then
                (cd "$work/src" && run_logged_step "unpacking $package $version" "$logs/unpack-$package.log" \
                    dpkg-source --no-check -x "${package}_${version#*:}.dsc")
                break
            fi
            echo "windows-third-party: $package $version could not be fetched, trying an older one" >&2
        done
        dir=$(cd "$work/src" && compgen -G "$pattern" | head -n 1 || true)
        if [[ -z $dir ]]; then
            echo "windows-third-party: no source of $package could be fetched; the last attempt's log ($logs/fetch-$package.log) ends:" >&2
            tail -n 20 "$logs/fetch-$package.log" | sed 's/^/    /' >&2
            return 1
        fi
    fi
    echo "$work/src/${dir%/}"
}

if [[ ! -f $apt_dir/.updated ]]; then
    echo "windows-third-party: reading the Debian source index"
    run_logged_step "reading the Debian source index" "$logs/apt-update.log" apt-get "${apt_options[@]}" -q update
    touch "$apt_dir/.updated"
fi
png_src=$(fetch_source libpng1.6 'libpng1.6-*/')
jpeg_src=$(fetch_source libjpeg-turbo 'libjpeg-turbo-*/')

# ---- static cross builds -------------------------------------------------------------------------
cross_cmake=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

echo "windows-third-party: building libjpeg-turbo from $(basename "$jpeg_src")"
run_logged_step "configuring libjpeg-turbo" "$logs/jpeg-configure.log" \
    cmake -S "$jpeg_src" -B "$work/build-jpeg" "${cross_cmake[@]}" \
          -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
          -DWITH_JPEG8=OFF -DCMAKE_INSTALL_DEFAULT_LIBDIR=lib
run_logged_step "building libjpeg-turbo" "$logs/jpeg-build.log" \
    cmake --build "$work/build-jpeg" -j "$jobs" --target jpeg-static
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/build-jpeg/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$jpeg_src/jpegint.h" "$prefix/include/"
# JUCE reads the library's internals (JPEG_INTERNALS needs jpegint.h) inside a namespace of its
# own, after <windows.h> has declared a global 'boolean'. The generated jconfig.h then skips its
# typedef (it is guarded by __RPCNDR_H__) and the namespace has none: the installed copy declares
# it unconditionally, with the type the library was built with.
sed '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)[^\n]*\n#endif.*/\1/}' \
    "$work/build-jpeg/jconfig.h" >"$prefix/include/jconfig.h"
if grep -q '__RPCNDR_H__' "$prefix/include/jconfig.h" || ! grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"; then
    echo "windows-third-party: jconfig.h of $(basename "$jpeg_src") has an unexpected 'boolean' declaration" >&2
    exit 1
fi

echo "windows-third-party: building libpng from $(basename "$png_src")"
run_logged_step "configuring libpng" "$logs/png-configure.log" \
    cmake -S "$png_src" -B "$work/build-png" "${cross_cmake[@]}" \
          -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
          -DPNG_HARDWARE_OPTIMIZATIONS=ON -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON \
          -DSKIP_INSTALL_FILES=ON -DSKIP_INSTALL_EXPORT=ON
run_logged_step "building libpng" "$logs/png-build.log" cmake --build "$work/build-png" -j "$jobs"
run_logged_step "installing libpng" "$logs/png-install.log" cmake --install "$work/build-png"

touch "$stamp"
echo "windows-third-party: static libraries in $prefix"
