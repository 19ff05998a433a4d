/*
 * Builds one fixed list of parameter entries from the engine's tables and translates their IDs and
 * values into the forms the VST3 and LV2 hosts use. The list and the filter-type names are made on
 * first use and kept for the life of the program, so references and pointers to them stay valid.
 * The two LV2 value functions are inverses of each other for decibel kinds, except that levels at
 * or below the silence floor all become 0.
 */
#include "tools/ParameterCatalogue.h"

#include "engine/ParameterTable.h"

namespace
{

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

    // The decibel value that stands for a linear gain of 0, whose logarithm would be minus
    // infinity.
    constexpr float silenceDecibels = -100.0f;

    std::vector<ParameterCatalogue::Entry> makeEntries()
    {
        using Kind = ParameterCatalogue::Kind;
        using Field = ParameterTable::Field;

        const auto& output = ParameterTable::outputRange;
        // The output gain belongs to no band, so it goes in first, ahead of the loop;
        // Field::output therefore adds nothing below.
        std::vector<ParameterCatalogue::Entry> entries { { ParameterTable::output.suffix, Kind::output, output.start, output.end } };

        for (const auto& band : ParameterTable::bands)
        {
            for (const auto& parameter : ParameterTable::bandParameters)
            {
                const auto id = ParameterTable::bandParameterID<juce::String> (band.prefix, parameter);

                switch (parameter.field)
                {
                    case Field::type:      entries.push_back ({ id, Kind::type, 0.0f, (float) LastFilterType }); break;
                    case Field::frequency: entries.push_back ({ id, Kind::frequency, ParameterTable::frequencyRange.start, ParameterTable::frequencyRange.end }); break;
                    case Field::quality:   entries.push_back ({ id, Kind::quality, ParameterTable::qualityRange.start, ParameterTable::qualityRange.end }); break;
                    case Field::gain:      entries.push_back ({ id, Kind::gain, ParameterTable::gainRange().start, ParameterTable::gainRange().end }); break;
                    case Field::active:    entries.push_back ({ id, Kind::active, 0.0f, 1.0f }); break;
                    case Field::output:    break;
                }
            }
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
    // Compares whole IDs with case, so "output" and "Output" differ.
    for (auto& entry : getEntries())
        if (entry.id == id)
            return &entry;

    return nullptr;
}

const juce::StringArray& ParameterCatalogue::getFilterTypeNames()
{
    static const auto names = []
    {
        juce::StringArray result;

        for (const auto& type : FilterTypes::table)
            result.add (type.name);

        return result;
    }();

    return names;
}

juce::String ParameterCatalogue::getActiveText (bool active)
{
    return active ? "active" : "bypassed";
}

juce::String ParameterCatalogue::getVst3ParameterID (const juce::String& id)
{
    // Masking in unsigned arithmetic keeps the text free of a minus sign: a hash of -1 becomes
    // 2147483647.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::String ParameterCatalogue::getLv2PortSymbol (const juce::String& id)
{
    juce::String symbol;

    // The first character has the stricter rule, as a symbol may not start with a digit: "3a"
    // becomes "_a", while "a3" stays. Each character gives exactly one, so the length is kept.
    for (auto c : id)
        symbol += juce::String::charToString ((symbol.isEmpty() ? isSymbolStart (c) : isSymbolChar (c)) ? c : '_');

    return symbol;
}

float ParameterCatalogue::toLv2PortValue (const Entry& entry, float value)
{
    if (! isDecibelKind (entry.kind))
        return value;

    // A gain of 2 gives about 6.02 dB. A gain of 0.000001 would give -120 dB and is raised to
    // -100, the same as 0.
    return value > 0.0f ? juce::jmax (silenceDecibels, 20.0f * std::log10 (value)) : silenceDecibels;
}

float ParameterCatalogue::fromLv2PortValue (const Entry& entry, float portValue)
{
    if (! isDecibelKind (entry.kind))
        return portValue;

    // The factor 0.05 is 1/20: 20 dB gives 10 to the power 1, a gain of 10. At -100 dB or less the
    // result is exactly 0, not a tiny gain.
    return portValue > silenceDecibels ? std::pow (10.0f, portValue * 0.05f) : 0.0f;
}
