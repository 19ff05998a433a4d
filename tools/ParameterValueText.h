#pragma once

#include "tools/ParameterCatalogue.h"

// Reads a value text the way a user types it on the command line, and rejects what the
// plug-in's own text conversions would silently turn into something else: a number text with
// no number in front reads as 0 there, an unknown type name as "No Filter", any active text
// other than "active" as bypassed, and an out-of-range number is clamped.
//
// Accepted texts, by kind (units ignore case; the space before a unit is optional):
//   frequency  "440", "440 Hz", "8k", "8 kHz"            20 Hz ... 20 kHz
//   gain       "+6", "-3.5 dB"                           -24 dB ... +24 dB
//   output     "-6 dB", "0"                              silence (-100 dB and below) ... +6.02 dB
//   quality    "0.7", "2"                                0.1 ... 10
//   type       one of the twelve type names, any case
//   active     "active" or "bypassed", any case
class ParameterValueText
{
public:
    struct Reading
    {
        juce::String error;          // empty when the text was accepted
        float value = 0.0f;          // the real value: linear gain, Hz, Q, type index, 0/1
        juce::String canonicalText;  // the same value in the plug-in's own text form

        bool ok() const noexcept { return error.isEmpty(); }
    };

    static Reading read (const ParameterCatalogue::Entry& entry, const juce::String& text);

    // The text the plug-in shows for a real value ("250 Hz", "1.00 kHz", "6.0 dB", "0.7",
    // "High Pass", "active"). Used where a host format does not carry the plug-in's texts.
    static juce::String format (const ParameterCatalogue::Entry& entry, float value);
};
