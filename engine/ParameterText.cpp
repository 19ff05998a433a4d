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

    // JUCE's number reader collects an exponent's digits in an int, which overflows (undefined
    // behaviour) past nine digits. Any exponent of more than four significant digits is beyond a
    // float either way: it is written as 9999, which reads as the same infinity or zero.
    juce::String withBoundedExponents (const juce::String& text)
    {
        juce::String result;
        auto p = text.getCharPointer();
        juce::juce_wchar previous = 0;

        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            result += juce::String::charToString (c);

            const auto followsMantissa = juce::CharacterFunctions::isDigit (previous) || previous == '.';
            previous = c;

            if ((c != 'e' && c != 'E') || ! followsMantissa)
                continue;

            if (*p == '+' || *p == '-')
                result += juce::String::charToString (p.getAndAdvance());

            while (*p == '0' && juce::CharacterFunctions::isDigit (p[1]))
                ++p;

            juce::String digits;

            while (p.isDigit())
                digits += juce::String::charToString (p.getAndAdvance());

            result += digits.length() > 4 ? juce::String ("9999") : digits;
            previous = 0;
        }

        return result;
    }

    // The leading number of the text, 0 when there is none; "nan" is no number either.
    float readNumber (const juce::String& text)
    {
        const auto value = withBoundedExponents (text).getFloatValue();
        return std::isnan (value) ? 0.0f : value;
    }
}

juce::String ParameterText::gainToText (float gain)
{
    auto decibels = juce::String (juce::Decibels::gainToDecibels (gain, minusInfinityDb), 1);

    // Just below unity would show "-0.0 dB", which reads back as exactly 0 dB and then shows
    // "0.0 dB": a text that does not survive being typed back in.
    if (decibels == "-0.0")
        decibels = "0.0";

    return decibels + " dB";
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

float ParameterText::textToNumber (const juce::String& text)
{
    return readNumber (text);
}

double ParameterText::textToDouble (const juce::String& text)
{
    return withBoundedExponents (text).getDoubleValue();
}

juce::String ParameterText::activeToText (bool active)
{
    return active ? TRANS ("active") : TRANS ("bypassed");
}

bool ParameterText::textToActive (const juce::String& text)
{
    return text == TRANS ("active");
}
