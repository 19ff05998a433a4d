#include "engine/ParameterText.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
    constexpr float minusInfinityDb = -100.0f;

    // Removes a unit from the end of the text, ignoring case and the space before it.
    bool removeUnit (juce::String& text, const char* unit)
    {
        if (! text.endsWithIgnoreCase (unit))
            return false;

        text = text.dropLastCharacters ((int) std::strlen (unit)).trimEnd();
        return true;
    }

    // The leading number of the text, 0 when there is none; "nan" is no number either.
    float readNumber (const juce::String& text)
    {
        const auto value = text.getFloatValue();
        return std::isnan (value) ? 0.0f : value;
    }
}

juce::String ParameterText::gainToText (float gain)
{
    return juce::String (juce::Decibels::gainToDecibels (gain, minusInfinityDb), 1) + " dB";
}

float ParameterText::textToGain (const juce::String& text)
{
    auto number = text.trim();
    removeUnit (number, "dB");
    return juce::Decibels::decibelsToGain (readNumber (number), minusInfinityDb);
}

juce::String ParameterText::frequencyToText (float hz)
{
    if (hz < 1000.0f)
        return juce::String (hz) + " Hz";

    return juce::String (hz / 1000.0, 2) + " kHz";
}

float ParameterText::textToFrequency (const juce::String& text)
{
    auto number = text.trim();
    auto multiplier = 1.0f;

    if (removeUnit (number, "kHz"))
        multiplier = 1000.0f;
    else if (removeUnit (number, "Hz"))
        multiplier = 1.0f;
    else if (removeUnit (number, "k"))
        multiplier = 1000.0f;

    return readNumber (number) * multiplier;
}

juce::String ParameterText::qualityToText (float quality)
{
    return juce::String (quality, 1);
}

float ParameterText::textToQuality (const juce::String& text)
{
    return readNumber (text);
}

juce::String ParameterText::activeToText (bool active)
{
    return active ? TRANS ("active") : TRANS ("bypassed");
}

bool ParameterText::textToActive (const juce::String& text)
{
    return text == TRANS ("active");
}
