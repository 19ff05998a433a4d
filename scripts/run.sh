#!/usr/bin/env bash
# Builds everything, installs the plug-ins for hosts in the user's folders, builds the Debian
# package and renders a demo through the installed VST3.
# Environment: as scripts/build.sh (JOBS, SONAVEX_WINDOWS=0, SONAVEX_FUZZ=0).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build

"$root/scripts/build.sh"

artefacts=$build/Sonavex_artefacts/Release
vst3_dir=$HOME/.vst3
lv2_dir=$HOME/.lv2
mkdir -p "$vst3_dir" "$lv2_dir"
rm -rf "$vst3_dir/Sonavex.vst3" "$lv2_dir/Sonavex.lv2"
cp -R "$artefacts/VST3/Sonavex.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Sonavex.lv2" "$lv2_dir/"

# The Debian package, for a system-wide install (apt install ./sonavex_..._amd64.deb).
rm -f "$build"/package/sonavex_*.deb
mkdir -p "$build/package"
(cd "$build" && cpack -G DEB > package/cpack.log 2>&1) || { cat "$build/package/cpack.log" >&2; exit 1; }
package=$(ls "$build"/package/sonavex_*.deb)

# The demo signal (pink noise, then a 20 Hz - 20 kHz sweep) through the installed VST3: once with
# every band bypassed for reference, once equalised.
render=$build/bin/sonavex-render
out=$root/out
mkdir -p "$out"
dry=()
for band in Lowest Low "Low Mids" "High Mids" High Highest; do
    dry+=(--set "$band-active=bypassed")
done
"$render" --plugin "$vst3_dir/Sonavex.vst3" "${dry[@]}" -o "$out/sonavex-demo-dry.wav" >/dev/null
"$render" --plugin "$vst3_dir/Sonavex.vst3" \
    --set "Lowest-frequency=80 Hz" \
    --set "Low Mids-frequency=700 Hz" --set "Low Mids-gain=-6 dB" --set "Low Mids-quality=1.5" \
    --set "High-frequency=8 kHz" --set "High-gain=+6 dB" \
    --save-state "$out/sonavex-demo.vst3state" \
    -o "$out/sonavex-demo.wav" >/dev/null

echo "VST3 installed: $vst3_dir/Sonavex.vst3"
echo "LV2 installed:  $lv2_dir/Sonavex.lv2"
echo "Standalone:     $artefacts/Standalone/Sonavex"
echo "Render tool:    $render  (--help for its options)"
echo "Debian package: $package  (apt install $package)"
echo "Demo rendered:  $out/sonavex-demo.wav (equalised), $out/sonavex-demo-dry.wav (bands bypassed)"
windows=$root/build-win/Sonavex_artefacts/Release
if [[ -d "$windows/VST3/Sonavex.vst3" ]]; then
    echo "Windows VST3:   $windows/VST3/Sonavex.vst3"
    echo "Windows AAX:    $windows/AAX/Sonavex.aaxdll"
fi
echo "Demo settings:  $out/sonavex-demo.vst3state (sonavex-render --state ...)"
