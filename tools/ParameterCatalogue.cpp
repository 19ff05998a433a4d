#include "tools/ParameterCatalogue.h"

#include <cmath>

namespace
{
    const char* const bandPrefixes[] { "Lowest", "Low", "Low Mids", "High Mids", "High", "Highest" };

    bool isSymbolStart (juce::juce_wchar c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }

    bool isSymbolChar (juce::juce_wchar c)
    {
        return isSymbolStart (c) || (c >= '0' && c <= '9');
    }

    bool isDecibelKind (ParameterCatalogue::Kind kind)
    {
        return kind == ParameterCatalogue::Kind::gain || kind == ParameterCatalogue::Kind::output;
    }

    constexpr float silenceDecibels = -100.0f;

    std::vector<ParameterCatalogue::Entry> makeEntries()
    {
        using Kind = ParameterCatalogue::Kind;
        const auto maxGain = std::pow (10.0f, 1.2f);

        std::vector<ParameterCatalogue::Entry> entries { { "output", Kind::output, 0.0f, 2.0f } };

        for (auto* prefix : bandPrefixes)
        {
            const juce::String band (prefix);
            entries.push_back ({ band + "-type",      Kind::type,      0.0f,  11.0f });
            entries.push_back ({ band + "-frequency", Kind::frequency, 20.0f, 20000.0f });
            entries.push_back ({ band + "-quality",   Kind::quality,   0.1f,  10.0f });
            entries.push_back ({ band + "-gain",      Kind::gain,      1.0f / maxGain, maxGain });
            entries.push_back ({ band + "-active",    Kind::active,    0.0f,  1.0f });
        }

        return entries;
    }
}

const std::vector<ParameterCatalogue::Entry>& ParameterCatalogue::getEntries()
{
    static const auto entries = makeEntries();
    return entries;
}

const ParameterCatalogue::Entry* ParameterCatalogue::find (const juce::String& id)
{
    for (auto& entry : getEntries())
        if (entry.id == id)
            return &entry;

    return nullptr;
}

const juce::StringArray& ParameterCatalogue::getFilterTypeNames()
{
    static const juce::StringArray names { "No Filter", "High Pass", "1st High Pass", "Low Shelf",
                                           "Band Pass", "All Pass",  "1st All Pass",  "Notch",
                                           "Peak",      "High Shelf", "1st Low Pass", "Low Pass" };
    return names;
}

juce::String ParameterCatalogue::getActiveText (bool active)
{
    return active ? "active" : "bypassed";
}

juce::String ParameterCatalogue::getVst3ParameterID (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::String ParameterCatalogue::getLv2PortSymbol (const juce::String& id)
{
    juce::String symbol;

    for (auto c : id)
        symbol += juce::String::charToString ((symbol.isEmpty() ? isSymbolStart (c) : isSymbolChar (c)) ? c : '_');

    return symbol;
}

float ParameterCatalogue::toLv2PortValue (const Entry& entry, float value)
{
    if (! isDecibelKind (entry.kind))
        return value;

    return value > 0.0f ? juce::jmax (silenceDecibels, 20.0f * std::log10 (value)) : silenceDecibels;
}

float ParameterCatalogue::fromLv2PortValue (const Entry& entry, float portValue)
{
    if (! isDecibelKind (entry.kind))
        return portValue;

    return portValue > silenceDecibels ? std::pow (10.0f, portValue * 0.05f) : 0.0f;
}
