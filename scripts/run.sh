#!/usr/bin/env bash
# Builds everything, installs the plug-ins for hosts and renders a demo through the installed VST3.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"

artefacts=$build/Sonavex_artefacts/Release
vst3_dir=$HOME/.vst3
lv2_dir=$HOME/.lv2
mkdir -p "$vst3_dir" "$lv2_dir"
rm -rf "$vst3_dir/Sonavex.vst3" "$lv2_dir/Sonavex.lv2"
cp -R "$artefacts/VST3/Sonavex.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/Sonavex.lv2" "$lv2_dir/"

echo "VST3 installed: $vst3_dir/Sonavex.vst3"
echo "LV2 installed:  $lv2_dir/Sonavex.lv2"
echo "Standalone:     $artefacts/Standalone/Sonavex"
