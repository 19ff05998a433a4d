#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tells an LV2 host the value of every parameter, changed or not.
//
// JUCE 7.0.5's LV2 wrapper sends the host a patch:Set message only for parameters whose listeners
// were called since its last run, and it ignores a host's patch:Get. A host that shows the
// plug-in's patch properties (Ardour) would otherwise learn only the values it set itself and
// show 0 for the rest, after inserting and after reopening a session. Calling each parameter's
// listeners with its current value marks it as changed in the wrapper, which then announces
// every value in its next run.
//
// The engine's own parameter listener is detached meanwhile: the parameter state calls its
// listeners on the first notification of a parameter even when the value is unchanged, and an
// announcement must not redesign the bands. Call it on a non-real-time thread that the host does
// not run the plug-in on concurrently, once the wrapper listens to the processor: from
// prepareToPlay (the LV2 wrapper prepares from its instantiate, after attaching its listener) and
// after a state restore. Other wrappers already report every value and are left alone (the VST3
// wrapper would pass each call on to the host as an edit).
class ParameterValueAnnouncer
{
public:
    static void announceToLv2Host (juce::AudioProcessor& processor,
                                   juce::AudioProcessorValueTreeState& parameterState,
                                   juce::AudioProcessorValueTreeState::Listener& engine);
};
