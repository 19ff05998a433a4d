#!/bin/sh
# The Debian package as a user's system gets it: built with cpack from the build folder into a
# temporary folder, its metadata read with dpkg-deb -I, its files unpacked with dpkg-deb -x and
# compared with the expected list, its dependencies checked against the libraries its programs
# and plug-ins need, lintian run on it (no errors allowed), the installed render tool run from the
# unpacked tree, and both plug-ins found and loaded by Ardour from the unpacked usr/lib/vst3 and
# usr/lib/lv2 (and nothing else).
# Usage: deb-package.sh <build-dir> <version> <lv2-uri>
# Fails when cpack's DEB tools, lintian or Ardour are missing.
set -eu
build=$(cd "$1" && pwd)
version=$2
uri=$3
here=$(cd "$(dirname "$0")" && pwd)
step_timeout=120

for tool in cpack dpkg-deb dpkg-shlibdeps lintian ardour7-lua; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavex-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
stop() { echo "FAIL: $*"; exit 1; }

timeout "$step_timeout" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" \
    -D CPACK_OUTPUT_FILE_PREFIX="$work/out" > "$work/cpack.log" 2>&1 \
    || { tail -n 20 "$work/cpack.log"; stop "cpack -G DEB failed"; }
deb="$work/out/sonavex_${version}-1_amd64.deb"
[ -f "$deb" ] || stop "cpack made no $deb: $(ls "$work/out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Metadata.
field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package=sonavex" "Version=${version}-1" "Architecture=amd64" "Section=sound" \
                "Maintainer=Calverin <support@calverin.audio>"; do
    name=${expected%%=*} value=${expected#*=}
    [ "$(field "$name")" = "$value" ] || fail "$name is '$(field "$name")', expected '$value'"
done
depends=$(field Depends)
echo "depends: $depends"

# The files, with their modes.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f -printf '%m %p\n' | sort) > "$work/files"
cat > "$work/expected" <<'LIST'
644 ./usr/lib/lv2/Sonavex.lv2/dsp.ttl
644 ./usr/lib/lv2/Sonavex.lv2/libSonavex.so
644 ./usr/lib/lv2/Sonavex.lv2/manifest.ttl
644 ./usr/lib/lv2/Sonavex.lv2/ui.ttl
644 ./usr/lib/vst3/Sonavex.vst3/Contents/x86_64-linux/Sonavex.so
644 ./usr/share/applications/sonavex.desktop
644 ./usr/share/doc/sonavex/changelog.Debian.gz
644 ./usr/share/doc/sonavex/copyright
644 ./usr/share/icons/hicolor/256x256/apps/sonavex.png
644 ./usr/share/man/man1/sonavex-render.1.gz
644 ./usr/share/man/man1/sonavex.1.gz
755 ./usr/bin/sonavex
755 ./usr/bin/sonavex-render
755 ./usr/libexec/sonavex/sonavex-snapshot
LIST
sort -o "$work/expected" "$work/expected"
diff "$work/expected" "$work/files" > "$work/files.diff" || { cat "$work/files.diff"; fail "the package's files differ from the expected list (< expected, > packaged)"; }

grep -qx 'Exec=sonavex' "$work/root/usr/share/applications/sonavex.desktop" || fail "the desktop entry does not start sonavex"
grep -qx 'Icon=sonavex' "$work/root/usr/share/applications/sonavex.desktop" || fail "the desktop entry names no sonavex icon"
file "$work/root/usr/share/icons/hicolor/256x256/apps/sonavex.png" | grep -q 'PNG image data, 256 x 256' || fail "the icon is no 256 x 256 PNG"
grep -q "^<$uri>" "$work/root/usr/lib/lv2/Sonavex.lv2/manifest.ttl" || fail "the LV2 manifest does not name $uri"
# The bundle of our own LV2 entry: one control port per parameter.
[ "$(grep -c 'lv2:InputPort , lv2:ControlPort' "$work/root/usr/lib/lv2/Sonavex.lv2/dsp.ttl")" -eq 31 ] \
    || fail "the packaged LV2 does not declare 31 input control ports"

# Every library the ELF files need comes from a package named in Depends (dpkg-shlibdeps made it).
for binary in $(cd "$work/root" && find . -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print); do
    file -b "$work/root/$binary" | grep -q 'not stripped' && fail "$binary is not stripped"
    for library in $(readelf -d "$work/root/$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ { print $NF; exit }')
        [ -n "$path" ] || { fail "$binary needs $library, which this system does not have"; continue; }
        owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
        [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
        echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$owner" \
            || fail "$binary needs $library from $owner, which Depends does not name"
    done
done

# lintian: no errors; the rest is reported.
lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/lintian: /'
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"

# The installed render tool, run by name from PATH as a user runs it, from several working
# folders (argv[0] then says nothing of where it is), loads the unpacked VST3 and LV2 and paints
# its snapshot with the installed helper.
root="$work/root/usr"
mkdir -p "$work/elsewhere/lib/vst3" "$work/run-tmp"
lv2_binary=$(sed -n 's/.*lv2:binary <\([^>]*\)>.*/\1/p' "$root/lib/lv2/Sonavex.lv2/manifest.ttl" | head -n 1)
for folder in / /var/tmp "$work" "$work/elsewhere"; do
    for format in vst3 lv2; do
        # JUCE's LV2 host loads the bundle through a link in the tool's private folder in TMPDIR.
        library="$root/lib/vst3/Sonavex.vst3/Contents/x86_64-linux/Sonavex.so"
        [ "$format" = lv2 ] && library="$work/run-tmp/[^ ]*-sonavex-lv2/search/Sonavex.lv2/$lv2_binary"
        (cd "$folder" && PATH="$root/bin:$PATH" TMPDIR="$work/run-tmp" LD_DEBUG=files sonavex-render --format "$format" --list) > "$work/render.log" 2>&1 \
            || { fail "sonavex-render --format $format --list from $folder failed: $(grep -v '^ *[0-9]*:' "$work/render.log" | tail -n 3)"; continue; }
        grep -q "file=$library " "$work/render.log" && ! grep -q "file=$build/" "$work/render.log" \
            || fail "sonavex-render --format $format from $folder does not load the installed plug-in"
    done
done
[ -z "$(ls -A "$work/run-tmp")" ] || fail "sonavex-render left files in TMPDIR: $(ls -A "$work/run-tmp")"
"$root/bin/sonavex-render" -o "$work/render.wav" --snapshot "$work/render.png" > "$work/snapshot.log" 2>&1 \
    && [ -s "$work/render.png" ] || fail "sonavex-render --snapshot with the installed helper failed: $(tail -n 3 "$work/snapshot.log")"

# Ardour, with its configuration, caches and search paths in the temporary folder.
mkdir -p "$work/home" "$work/config" "$work/cache"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export VST3_PATH="$root/lib/vst3" LV2_PATH="$root/lib/lv2"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$step_timeout" /usr/lib/ardour7/ardour-vst3-scanner -q -f "$root/lib/vst3/Sonavex.vst3" \
    || fail "Ardour's VST3 scanner could not read the packaged VST3"
status=0
timeout "$step_timeout" ardour7-lua -- "$here/load-in-ardour.lua" "$work/session" > "$work/ardour.log" 2>&1 || status=$?
grep -E '^(loaded|FAIL)' "$work/ardour.log" || true
if [ "$status" -ne 0 ] || ! grep -q '^load: ok$' "$work/ardour.log"; then
    tail -n 30 "$work/ardour.log"
    fail "Ardour did not load both packaged plug-ins (status $status)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "Debian package: ok"
