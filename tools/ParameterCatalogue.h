#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// What a host-side tool knows of Sonavex's 31 parameters without linking the plug-in: their
// string IDs in the plug-in's order, what kind of value each holds and its range, and how the
// two hosted formats name them. It is read from the engine's own tables (engine/ParameterTable.h,
// engine/FilterType.h), which are plain data; the hosting tests check it against the built plug-in.
class ParameterCatalogue
{
public:
    enum class Kind { output, type, frequency, quality, gain, active };

    struct Entry
    {
        juce::String id;   // the plug-in's string ID, e.g. "Low Mids-gain"
        Kind kind;
        float start, end;  // the parameter's range in its real unit (linear gain, Hz, Q, index)
    };

    // All 31 entries: "output", then per band from "Lowest" to "Highest": type, frequency,
    // quality, gain, active.
    static const std::vector<Entry>& getEntries();

    // nullptr for an unknown ID.
    static const Entry* find (const juce::String& id);

    // The twelve filter-type names, index = the type parameter's value.
    static const juce::StringArray& getFilterTypeNames();

    static juce::String getActiveText (bool active);

    // The parameter ID JUCE's VST3 wrapper gives a string ID (String::hashCode with bit 31
    // cleared), in the decimal form juce::VST3PluginFormat reports as getParameterID().
    static juce::String getVst3ParameterID (const juce::String& id);

    // The symbol of the LV2 control port of a string ID: every character an LV2 symbol cannot hold
    // replaced by '_' ("Low Mids-gain" is "Low_Mids_gain"). juce::LV2PluginFormat reports
    // "sym:" + this symbol as getParameterID().
    static juce::String getLv2PortSymbol (const juce::String& id);

    // A value in the parameter's unit <-> the LV2 port's: the gains' ports are in decibels (0 is
    // -100 dB), the others in the parameter's own unit.
    static float toLv2PortValue (const Entry& entry, float value);
    static float fromLv2PortValue (const Entry& entry, float portValue);
};
