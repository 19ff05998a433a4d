#!/bin/sh
# Installs the LV2 bundle into an LV2 folder of its own (as into ~/.lv2), finds it there with lilv's
# lv2ls and checks what lv2info shows of it: lv2info-ports.sh BUNDLE URI.
# Fails without lilv's tools.
set -eu
bundle=$1
uri=$2

command -v lv2info >/dev/null 2>&1 && command -v lv2ls >/dev/null 2>&1 || { echo "lv2info/lv2ls (lilv-utils) are missing"; exit 1; }

lv2_folder=$(mktemp -d)
trap 'rm -rf "$lv2_folder"' EXIT
cp -R "$bundle" "$lv2_folder/"

LV2_PATH=$lv2_folder lv2ls | grep -qx "$uri" || { echo "lv2ls does not list $uri"; exit 1; }
info=$(LV2_PATH=$lv2_folder lv2info "$uri")
echo "$info"

expect() {
    printf '%s\n' "$info" | grep -Eq "$1" || { echo "lv2info shows no line matching: $1"; exit 1; }
}

expect "^[[:space:]]+Name:[[:space:]]+Sonavex$"
expect "^[[:space:]]+Author:[[:space:]]+Calverin$"
expect "^[[:space:]]+Author Email:[[:space:]]+mailto:"
expect "^[[:space:]]+Bundle:[[:space:]]+file://$lv2_folder/"
expect "^[[:space:]]+Extension Data:[[:space:]]+http://lv2plug.in/ns/ext/state#interface$"
expect "^[[:space:]]+Has latency:[[:space:]]+yes, reported by port 35$"
port=0
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 output; do
    expect "^[[:space:]]+Symbol:[[:space:]]+$symbol$"
    expect "^[[:space:]]+Port $port:$"
    port=$((port + 1))
done
for band in Lowest Low Low_Mids High_Mids High Highest; do
    for parameter in type frequency quality gain active; do
        expect "^[[:space:]]+Symbol:[[:space:]]+${band}_$parameter$"
    done
done
expect "^[[:space:]]+Name:[[:space:]]+Low Mids Gain$"
expect "^[[:space:]]+Symbol:[[:space:]]+latency$"
[ "$(printf '%s\n' "$info" | grep -Ec '^[[:space:]]+Port [0-9]+:$')" -eq 36 ] || { echo "not 36 ports"; exit 1; }
