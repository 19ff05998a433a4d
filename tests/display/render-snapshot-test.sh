#!/usr/bin/env bash
# sonavex-render --snapshot end to end: the built VST3 renders, the snapshot tool beside the render
# tool paints the editor, and the picture's output spectrum is that of the rendered file.
# Usage: render-snapshot-test.sh RENDER_TOOL WORK_DIR
set -euo pipefail
render=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work"

report=$("$render" -o out.wav --set "Low Mids-gain=+9 dB" --set "High-frequency=8 kHz" --snapshot shot.png)
echo "$report"
grep -q "output spectrum is that of the rendered output" <<<"$report" || { echo "FAIL: no matching output spectrum"; exit 1; }
file shot.png | grep -q "PNG image data, 900 x 500" || { echo "FAIL: $(file shot.png)"; exit 1; }

# Without --output there is nothing to picture.
if "$render" --snapshot alone.png 2>/dev/null; then echo "FAIL: --snapshot without --output was accepted"; exit 1; fi
[[ ! -e alone.png ]] || { echo "FAIL: a picture appeared without a render"; exit 1; }
echo PASS
