#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

#include "engine/ParameterTable.h"

// What EditorCycleRun drives: the plug-in as a host reaches it, on three threads. The run calls
// automate() and then process() on the audio thread for every block, openEditor() and
// closeEditor() on the message thread, and saveAndRestore() on a host thread of its own.
class EditorCycleSubject
{
public:
    static constexpr int numParameters = (int) ParameterTable::numParameters;

    // A parameter by its index in the plug-in's order: "output", then per band type, frequency,
    // quality, gain and active.
    static juce::String getParameterID (int index);

    struct Change
    {
        int parameter;
        float normalised;
    };

    static constexpr int maxChangesPerBlock = 8;
    using Changes = std::array<Change, maxChangesPerBlock>;

    /** The automation of block `block`: the six band frequencies swept every block, and one more
        parameter of the others each block, in turn. Returns the number of changes. */
    static int getAutomation (long block, Changes& changes) noexcept;

    virtual ~EditorCycleSubject() = default;

    /** Audio thread, before process(): the block's automation, as the host hands it over. */
    virtual void automate (long block) = 0;
    /** Audio thread: the host's call that is timed and probed. */
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;

    /** Message thread. */
    virtual bool openEditor() = 0;
    virtual void closeEditor() = 0;

    /** A host thread: saves the state and restores it. */
    virtual void saveAndRestore() = 0;
};
