#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "packaging/aax/layer/EffectCollection.h"

// The description step: fills the host's collection with the plug-in package, its one effect
// and one component per channel layout the processor accepts. A temporary processor answers
// the questions about names and layouts and is destroyed at the end.
class AaxEffectDescription
{
public:
    static aaxlayer::Result describe (aaxlayer::EffectCollection& collection);

    static constexpr uint32_t equaliserCategory = 1;

private:
    static aaxlayer::Result describeEffect (aaxlayer::EffectDescriptor& effect, juce::AudioProcessor& processor,
                                            const aaxlayer::HostFeatures* features);
    static aaxlayer::Result describeComponent (aaxlayer::EffectDescriptor& effect, uint32_t inputFormat,
                                               const juce::AudioChannelSet& input, uint32_t outputFormat,
                                               const juce::AudioChannelSet& output);
    static bool isSupportedByHost (const aaxlayer::HostFeatures* features, uint32_t stemFormat);
};
