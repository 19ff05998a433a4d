#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

#include "engine/ParameterTable.h"

// The LV2 entry's input control ports: one per parameter of the processor, in the order of its
// parameter list, described from the parameters themselves (IDs, names, groups, ranges, defaults,
// choices), so the Turtle, the plug-in and its UI cannot disagree. Gains are shown to the host in
// decibels, the way the parameters' texts show them; everything else in the parameter's own unit.
class Lv2ControlPortTable
{
public:
    using Kind = ParameterTable::Field;

    struct Port
    {
        juce::String parameterId; // "Low Mids-gain"
        juce::String symbol;      // "Low_Mids_gain"
        juce::String name;        // "Low Mids Gain"
        juce::String groupId;     // "band2", or "global"
        juce::String groupName;   // "Low Mids"
        Kind kind;
        float minimum, maximum, defaultValue; // in port units: dB for gains
        juce::StringArray scalePoints;        // the choices of a type port, value = index
    };

    /** The ports in the order of the processor's parameters (allocates: not for the audio thread). */
    static std::vector<Port> describe (juce::AudioProcessor& processor);

    /** The field of a parameter's port, from its ID (an unknown ID counts as the output). */
    static Kind kindOf (const juce::String& parameterId);

    /** A symbol as LV2 allows it: [A-Za-z_][A-Za-z0-9_]*, every other character replaced by '_'. */
    static juce::String toSymbol (const juce::String& parameterId);

    // Port value <-> the parameter's plain value. Real-time safe. Gains: decibels <-> linear, as
    // the parameters' texts convert them (-100 dB and below are silence, 0); others unchanged.
    static float toParameterValue (Kind kind, float portValue) noexcept;
    static float toPortValue (Kind kind, float parameterValue) noexcept;

    /** The lowest decibel value of a gain port: the parameters' texts show silence as -100 dB. */
    static constexpr float silenceDecibels = -100.0f;
};
