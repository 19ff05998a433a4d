#!/bin/sh
# Lists the installed LV2 plug-in with lilv's lv2info and checks what it shows: lv2info-ports.sh BUNDLE URI.
# Exits 77 (skipped) without lv2info.
set -eu
bundle=$1
uri=$2

command -v lv2info >/dev/null 2>&1 || { echo "lv2info (lilv-utils) is missing"; exit 77; }

info=$(LV2_PATH=$(dirname "$bundle") lv2info "$uri")
echo "$info"

expect() {
    printf '%s\n' "$info" | grep -Eq "$1" || { echo "lv2info shows no line matching: $1"; exit 1; }
}

expect "^[[:space:]]+Name:[[:space:]]+Sonavex$"
expect "^[[:space:]]+Author:[[:space:]]+Calverin$"
expect "^[[:space:]]+Author Email:[[:space:]]+mailto:"
expect "^[[:space:]]+Extension Data:[[:space:]]+http://lv2plug.in/ns/ext/state#interface$"
port=0
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 in out latency freeWheeling enabled; do
    expect "^[[:space:]]+Symbol:[[:space:]]+$symbol$"
    expect "^[[:space:]]+Port $port:$"
    port=$((port + 1))
done
[ "$(printf '%s\n' "$info" | grep -Ec '^[[:space:]]+Port [0-9]+:$')" -eq 9 ] || { echo "not 9 ports"; exit 1; }
