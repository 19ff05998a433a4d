/*
 * Turns typed text into a parameter's real value, and real values back into display text, choosing
 * the rules by the entry's kind. The number readers share splitNumber(), which separates the
 * number from its unit; each then checks the unit and the range. A rejected text comes back as a
 * Reading whose error is filled in, and an accepted one carries the value with a canonical text
 * for it. No state is kept between calls.
 */
#include "tools/ParameterValueText.h"

#include "engine/ParameterTable.h"
#include "engine/ParameterText.h"

#include <cmath>

namespace
{
    using Kind = ParameterCatalogue::Kind;

    // At this level and below, a typed level means silence, a gain of exactly 0.
    constexpr float minusInfinityDb = -100.0f;
    constexpr double bandGainRangeDb = ParameterTable::gainRangeDb;
    // Built from the same constant that readDecibels() is given as its limits, so the message
    // cannot drift from the check.
    const juce::String bandGainRangeText { "-" + juce::String ((int) bandGainRangeDb) + " dB to +" + juce::String ((int) bandGainRangeDb) + " dB" };

    // Splits "  -3.5 dB " into the number and the rest; false when the text does not start
    // with a plain decimal number (optional sign, digits, optional fraction).
    bool splitNumber (const juce::String& text, double& number, juce::String& unit)
    {
        const auto trimmed = text.trim();
        auto p = trimmed.getCharPointer();
        const auto start = p;

        if (*p == '+' || *p == '-')
            ++p;

        // Digits on both sides of the point count together, so ".5" and "5." are numbers while "-"
        // and "." are not. An exponent is not part of the number: "1e3" splits into 1 and the unit
        // "e3", which the readers then refuse.
        int digits = 0;

        while (p.isDigit()) { ++p; ++digits; }

        if (*p == '.')
        {
            ++p;

            while (p.isDigit()) { ++p; ++digits; }
        }

        if (digits == 0)
            return false;

        // The addresses differ in bytes, but substring() counts characters. The two agree because
        // a sign, digits and a point take one byte each.
        const auto numberLength = (int) (p.getAddress() - start.getAddress());
        number = trimmed.substring (0, numberLength).getDoubleValue();
        unit = juce::String (p).trim();
        return true;
    }

    juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

    // Takes 20 dB to a gain of 10 and 0 dB to 1.
    float decibelsToGain (double db)
    {
        return db > minusInfinityDb ? std::pow (10.0f, (float) db * 0.05f) : 0.0f;
    }

    // The zeros go before the point: "440.000000" becomes "440." and then "440". The point stops
    // the first trim, so the zeros of 20000 survive.
    juce::String trimmedNumber (double value)
    {
        // Enough digits to carry a typed value through the plug-in's reading unchanged.
        return juce::String (value, 6, false).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    ParameterValueText::Reading failure (const juce::String& error)
    {
        ParameterValueText::Reading reading;
        reading.error = error;
        return reading;
    }

    ParameterValueText::Reading readFrequency (const juce::String& text)
    {
        double number = 0.0;
        juce::String unit;

        if (! splitNumber (text, number, unit))
            return failure (quoted (text) + " is not a frequency (examples: 440, 440 Hz, 8k, 8 kHz)");

        double multiplier = 1.0;

        // "8k" and "8 kHz" both give 8 * 1000 = 8000 Hz.
        if (unit.equalsIgnoreCase ("k") || unit.equalsIgnoreCase ("kHz"))
            multiplier = 1000.0;
        else if (unit.isNotEmpty() && ! unit.equalsIgnoreCase ("Hz"))
            return failure (quoted (text) + " has an unknown unit " + quoted (unit) + " (use Hz, k or kHz)");

        const auto hz = number * multiplier;

        // The tolerance is there for rounding in the multiplication, not for the user: "20.001
        // kHz" is refused.
        if (hz < 20.0 - 1.0e-6 || hz > 20000.0 + 1.0e-6)
            return failure (quoted (text) + " is outside 20 Hz to 20 kHz");

        // The empty first member is the error, which is what makes the Reading count as ok().
        return { {}, (float) hz, trimmedNumber (hz) + " Hz" };
    }

    ParameterValueText::Reading readDecibels (const juce::String& text, double lowest, double highest,
                                              const juce::String& rangeText)
    {
        double db = 0.0;
        juce::String unit;

        if (! splitNumber (text, db, unit))
            return failure (quoted (text) + " is not a level in dB (examples: +6 dB, -3.5)");

        if (unit.isNotEmpty() && ! unit.equalsIgnoreCase ("dB"))
            return failure (quoted (text) + " has an unknown unit " + quoted (unit) + " (use dB)");

        // A little slack for typed round numbers at the ends ("+24 dB", "+6.02 dB").
        if (db < lowest - 0.005 || db > highest + 0.005)
            return failure (quoted (text) + " is outside " + rangeText);

        // What the slack let through is pulled back to the limit, so "+24.004 dB" gives the gain
        // of 24 dB and the canonical text says "24 dB". "+24.01 dB" has already been refused.
        db = juce::jlimit (lowest, highest, db);
        return { {}, decibelsToGain (db), trimmedNumber (db) + " dB" };
    }

    ParameterValueText::Reading readQuality (const juce::String& text)
    {
        double q = 0.0;
        juce::String unit;

        // A quality has no unit, so text after the number is an error.
        if (! splitNumber (text, q, unit) || unit.isNotEmpty())
            return failure (quoted (text) + " is not a quality (a plain number, e.g. 0.7 or 2)");

        if (q < 0.1 - 1.0e-6 || q > 10.0 + 1.0e-6)
            return failure (quoted (text) + " is outside 0.1 to 10");

        return { {}, (float) q, trimmedNumber (q) };
    }

    ParameterValueText::Reading readType (const juce::String& text)
    {
        const auto& names = ParameterCatalogue::getFilterTypeNames();
        const auto index = names.indexOf (text.trim(), true);

        if (index < 0)
            return failure (quoted (text) + " is not a filter type (one of: " + names.joinIntoString (", ") + ")");

        // The position in the name list is the parameter's value, and the canonical text takes the
        // list's spelling whatever case was typed.
        return { {}, (float) index, names[index] };
    }

    ParameterValueText::Reading readActive (const juce::String& text)
    {
        const auto trimmed = text.trim();

        // Compares with the very texts getActiveText() gives, so what the tool prints can be typed
        // back in.
        for (auto active : { true, false })
        {
            const auto name = ParameterCatalogue::getActiveText (active);

            if (trimmed.equalsIgnoreCase (name))
                return { {}, active ? 1.0f : 0.0f, name };
        }

        return failure (quoted (text) + " is neither 'active' nor 'bypassed'");
    }
}

ParameterValueText::Reading ParameterValueText::read (const ParameterCatalogue::Entry& entry, const juce::String& text)
{
    switch (entry.kind)
    {
        case Kind::frequency: return readFrequency (text);
        case Kind::quality:   return readQuality (text);
        case Kind::gain:      return readDecibels (text, -bandGainRangeDb, bandGainRangeDb, bandGainRangeText);
        // The huge negative limit leaves the output without a practical lower bound: "-200 dB" is
        // accepted and becomes a gain of 0. The upper limit is a gain of 2, about 6.0206 dB.
        case Kind::output:    return readDecibels (text, -1.0e9, 20.0 * std::log10 (2.0), "silence to +6.02 dB");
        case Kind::type:      return readType (text);
        case Kind::active:    return readActive (text);
    }

    // Reached when kind holds none of the enumerators; the switch has no default, so a compiler
    // can warn about a new kind left out.
    return failure ("unknown parameter kind");
}

juce::String ParameterValueText::format (const ParameterCatalogue::Entry& entry, float value)
{
    switch (entry.kind)
    {
        case Kind::frequency: return ParameterText::frequencyToText (value);
        case Kind::quality:   return ParameterText::qualityToText (value);
        case Kind::gain:
        case Kind::output:    return ParameterText::gainToText (value);

        case Kind::type:
            // The value is a float index, so it is rounded rather than cut off: 2.9999 names type
            // 3. StringArray gives an empty string for an index out of range.
            return ParameterCatalogue::getFilterTypeNames()[juce::roundToInt (value)];

        case Kind::active:
            return ParameterCatalogue::getActiveText (value >= 0.5f);
    }

    return {};
}
