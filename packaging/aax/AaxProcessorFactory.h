#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

// Creates the processors of the AAX deliverable the way JUCE's typed creation function does:
// the wrapper type is AAX during the construction and undefined again after it, so the
// processor knows which wrapper runs it.
class AaxProcessorFactory
{
public:
    static std::unique_ptr<juce::AudioProcessor> createProcessor();
};
