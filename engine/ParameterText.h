#pragma once

#include <juce_core/juce_core.h>

// The text conversions of the 31 parameters: what a host shows for a value and what it reads
// back from typed text. Value -> text is fixed (hosts and users see it); text -> value is
// forgiving: units may be left out, where a plain number reads in the parameter's natural unit.
struct ParameterText
{
    // Gain and output: linear value <-> decibels with one decimal and " dB"; 0 is "-100.0 dB".
    static juce::String gainToText (float gain);
    static float textToGain (const juce::String& text);

    // Frequency: "250 Hz" below 1 kHz, "1.00 kHz" from there on. A bare number reads as hertz,
    // and "k" or "kHz" after the number multiplies by 1000.
    static juce::String frequencyToText (float hz);
    static float textToFrequency (const juce::String& text);

    // Quality: one decimal, no unit.
    static juce::String qualityToText (float quality);
    static float textToQuality (const juce::String& text);

    // The leading number of a text, with exponents of any length (JUCE's own reader overflows an
    // int past nine exponent digits); 0 when there is none, and for "nan".
    static float textToNumber (const juce::String& text);

    // The same in double precision, where "nan" stays NaN: for numbers other than parameter values.
    static double textToDouble (const juce::String& text);

    // Active: the translated "active" or "bypassed"; only the exact text "active" reads as on.
    static juce::String activeToText (bool active);
    static bool textToActive (const juce::String& text);
};
