/*
 * Asks JUCE for a processor of the AAX wrapper type; the caller owns it.
 */
#include "packaging/aax/AaxProcessorFactory.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

std::unique_ptr<juce::AudioProcessor> AaxProcessorFactory::createProcessor()
{
    return juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);
}
