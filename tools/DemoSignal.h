#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The built-in demo input: 2.5 s of pink noise (independent per channel), 0.25 s of silence,
// then a 3.5 s logarithmic sine sweep from 20 Hz to 20 kHz at -12 dBFS, so an EQ's effect is
// audible on the noise and visible in the sweep's envelope.
// Deterministic: the same call gives the same samples.
struct DemoSignal
{
    static constexpr double noiseSeconds = 2.5;
    static constexpr double gapSeconds = 0.25;
    static constexpr double sweepSeconds = 3.5;

    static juce::AudioBuffer<float> generate (double sampleRate, int numChannels);
};
