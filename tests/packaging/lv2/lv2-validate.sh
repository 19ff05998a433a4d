#!/bin/sh
# Validates the LV2 bundle's Turtle files with Debian's lv2_validate: lv2-validate.sh BUNDLE URI.
# One kind of report is expected and allowed: JUCE describes each parameter (an lv2:Parameter,
# not a port) with pg:group and lv2:portProperty, whose declared domain is lv2:Port. JUCE's own
# LV2 host reads both, and LV2 has no other way to say them for a parameter. Anything else fails.
# Exits 77 (skipped) without the validator.
set -u
bundle=$1
uri=$2

if ! command -v lv2_validate >/dev/null 2>&1 || ! command -v sord_validate >/dev/null 2>&1; then
    echo "lv2_validate (lv2-dev) or sord_validate (sordi) is missing"
    exit 77
fi

lv2_validate "$bundle"/*.ttl 2>&1 | awk -v plugin="$uri:" '
    function judge() {
        if (message == "") return
        if (message == "Subject not in domain <http://lv2plug.in/ns/lv2core#Port>" \
            && index(subject, plugin) == 1 \
            && (predicate == "http://lv2plug.in/ns/ext/port-groups#group" || predicate == "http://lv2plug.in/ns/lv2core#portProperty")) {
            ++allowed
        } else {
            ++unexpected
            print "unexpected: " message " | " subject " | " predicate " | " object
        }
        message = ""
    }
    /^(error|warning): / { judge(); message = $0; sub(/^(error|warning): /, "", message); line = 0; subject = predicate = object = ""; next }
    /^       / && message != "" {
        value = $0; gsub(/^ +| +$/, "", value)
        if (++line == 1) subject = value; else if (line == 2) predicate = value; else if (line == 3) object = value
        next
    }
    { judge() }
    END {
        judge()
        printf "lv2_validate: %d reports of parameter properties outside lv2:Port (allowed), %d unexpected\n", allowed, unexpected
        exit (unexpected > 0 || allowed == 0) ? 1 : 0
    }'
