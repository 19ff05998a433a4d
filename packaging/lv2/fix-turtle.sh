#!/bin/sh
# Corrects the Turtle files that JUCE 7.0.5's LV2 helper writes into the bundle, in place:
#  - dsp.ttl: the plug-in is also a doap:Project (doap:maintainer and doap:release need it);
#    the scale points of enumerated parameters carry plain values, as the patch:Set messages do
#    (JUCE writes normalised ones, so a host would offer 0.0909 for "High Pass" instead of 1);
#    the state key of the preset ("...:Program") is declared as a property with a label; the
#    maker's e-mail address is a mailto: IRI (JUCE writes it bare, which resolves to a file).
#  - ui.ttl: ui:noUserResize is a feature, not extension data; opts:interface is extension data,
#    not a feature.
# Everything else stays as JUCE wrote it. Running it twice changes nothing more.
# Usage: fix-turtle.sh <bundle-dir> <plugin-uri>
set -eu
bundle=$1
uri=$2

fix() { # fix <file> <awk program>
    awk "$2" "$bundle/$1" > "$bundle/$1.tmp"
    mv "$bundle/$1.tmp" "$bundle/$1"
}

fix dsp.ttl '
    function fail(message) { print "fix-turtle: " message > "/dev/stderr"; failed = 1; exit 1 }
    /^plug:/ { minimum = ""; maximum = ""; point = 0 }
    /^\tlv2:minimum / { minimum = $2 + 0 }
    /^\tlv2:maximum / { maximum = $2 + 0 }
    /^\t\trdf:value / {
        # JUCE lists the points of a choice or toggle in index order; its plain value is the index.
        if (minimum != 0) fail("scale points of a range not starting at 0")
        sub(/rdf:value [^ ]+/, "rdf:value " point)
        ++point
    }
    /^\t\]* *\.$/ || /\] \.$/ {
        if (point > 0 && maximum != point - 1) fail("scale points do not cover the range 0.." maximum)
        point = 0
    }
    /^\ta lv2:Plugin ;$/ { sub(/lv2:Plugin ;/, "lv2:Plugin , doap:Project ;") }
    /^\t\tfoaf:mbox <[^:>]+> ;$/ { sub(/</, "<mailto:") }
    /^plug:Program$/ { declared = 1 }
    { print }
    END {
        if (failed) exit 1
        if (! declared)
            printf "\nplug:Program\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n\trdfs:range xsd:int .\n\n"
    }'

fix ui.ttl '
    /^\tlv2:/ { section = $1 }
    section == "lv2:extensionData" && /^\t\tui:noUserResize ,$/ { next }
    section == "lv2:optionalFeature" && /^\t\topts:interface ,$/ { next }
    { print }'

grep -q "^<$uri>" "$bundle/manifest.ttl"
