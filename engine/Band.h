#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

#include "engine/FilterType.h"

// The processor's record of one band, from which its filter is designed and its curve computed.
// Only SonavexAudioProcessor::parameterChanged writes it after construction; the editor reads it.
struct Band
{
    juce::String name;              // the band's prefix, translated
    juce::Colour colour;            // the colour the editor shows the band in
    int type = NoFilter;            // a FilterType; values outside 0..11 are kept and design nothing
    float frequency = 1000.0f;      // Hz
    float quality = 0.707f;
    float gain = 1.0f;              // linear; used by the shelves and the peak only
    bool active = true;
    std::vector<double> magnitudes; // linear magnitude at each response-grid frequency
};
