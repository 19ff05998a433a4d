#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <vector>

#include "engine/Band.h"
#include "engine/ParameterTable.h"

// The 31 parameters as the parameter state holds them: their layout (groups, ranges, defaults
// and texts, all from ParameterTable), their identifiers, and the routing of a parameter change
// to the one band field it writes.
//
// Threads: the layout and the identifiers are built on whichever thread constructs the
// processor. The routes are fixed after construction; find() and write() run on any thread
// (automation arrives on the audio thread), allocate nothing and take no lock.
class BandParameters
{
public:
    using Field = ParameterTable::Field;

    struct Route
    {
        juce::String id;
        size_t band = 0;
        Field field = Field::output;
    };

    /** The six bands as a new processor has them, lowest first. */
    static std::vector<Band> makeDefaultBands();

    /** The seven groups: the output, then one group per band. */
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout();

    /** A band's prefix, or "unknown" for an index out of range. */
    static juce::String getBandPrefix (size_t band);

    /** A band parameter's ID: the band's prefix, "-" and the field's suffix. */
    static juce::String getID (size_t band, Field field);

    static juce::StringArray getFilterTypeNames();

    /** Every parameter's route, in the layout's order: band by band, then the output. */
    BandParameters();

    /** Takes the parameter state's own ID strings, which it passes to its listeners, so that
        find() recognises them by pointer. */
    void adoptIDsOf (juce::AudioProcessorValueTreeState& state);

    /** Registers the listener for every parameter, in the routes' order. */
    void addListenerToAll (juce::AudioProcessorValueTreeState& state,
                           juce::AudioProcessorValueTreeState::Listener& listener) const;

    /** The route of an ID; nullptr for an ID that is no parameter's. */
    const Route* find (const juce::String& id) const noexcept;

    /** Writes a band field's new real value (never the output's). */
    static void write (Band& band, Field field, float newValue) noexcept;

private:
    std::array<Route, ParameterTable::numParameters> routes;
};
