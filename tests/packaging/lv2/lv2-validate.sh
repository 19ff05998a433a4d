#!/bin/sh
# Validates the LV2 bundle's Turtle files with Debian's lv2_validate: lv2-validate.sh BUNDLE.
# Every report (error or warning) fails the test; so does a missing validator.
set -u
bundle=$1

if ! command -v lv2_validate >/dev/null 2>&1 || ! command -v sord_validate >/dev/null 2>&1; then
    echo "lv2_validate (lv2-dev) or sord_validate (sordi) is missing"
    exit 1
fi

report=$(lv2_validate "$bundle"/*.ttl 2>&1)
status=$?
echo "$report" | grep -v '^Skipping file '
findings=$(printf '%s\n' "$report" | grep -Ec '^(error|warning): ')
echo "lv2_validate: $findings findings"
[ "$status" -eq 0 ] && [ "$findings" -eq 0 ] && printf '%s\n' "$report" | grep -q '^Found 0 errors'
