/*
 * Resends the current value of each ranged parameter to its listeners, one parameter at a time,
 * with the engine detached only around that one call.
 */
#include "engine/ParameterValueAnnouncer.h"

void ParameterValueAnnouncer::announceToLv2Host (juce::AudioProcessor& processor,
                                                 juce::AudioProcessorValueTreeState& parameterState,
                                                 juce::AudioProcessorValueTreeState::Listener& engine)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2)
        return;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        parameterState.removeParameterListener (ranged->paramID, &engine);
        // Both calls use the normalised 0..1 value, so nothing is converted, and the parameter
        // itself is not set.
        ranged->sendValueChangedMessageToListeners (ranged->getValue());
        parameterState.addParameterListener (ranged->paramID, &engine);
    }
}
