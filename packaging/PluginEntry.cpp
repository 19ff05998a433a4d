#include "engine/SonavexAudioProcessor.h"

// The creation entry every plug-in format wrapper calls, once per plug-in instance (the wrappers
// go through juce::createPluginFilterOfType, which marks the wrapper type around the call).
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SonavexAudioProcessor();
}
