/*
 * Builds the demo buffer one channel at a time: filtered noise first, then an untouched gap, then
 * a sine sweep computed from a closed-form phase. Section lengths are rounded separately and
 * summed, so the same offsets place both the samples and the fades.
 */
#include "tools/DemoSignal.h"

#include <cmath>

namespace
{
    // Paul Kellet's economy pink filter over white noise: within about 0.5 dB of -3 dB/octave
    // across the audio band, which is all a listening demo needs.
    struct PinkNoise
    {
        explicit PinkNoise (juce::int64 seed) : random (seed) {}

        float next()
        {
            // Maps nextFloat's [0, 1) to [-1, 1), so the noise is centred on zero.
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            b0 = 0.99765f * b0 + white * 0.0990460f;
            b1 = 0.96300f * b1 + white * 0.2965164f;
            b2 = 0.57000f * b2 + white * 1.0526913f;
            return (b0 + b1 + b2 + white * 0.1848f) * 0.11f;
        }

        juce::Random random;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    };
}

juce::AudioBuffer<float> DemoSignal::generate (double sampleRate, int numChannels)
{
    const auto noiseLength = (int) std::lround (noiseSeconds * sampleRate);
    const auto gapLength = (int) std::lround (gapSeconds * sampleRate);
    const auto sweepLength = (int) std::lround (sweepSeconds * sampleRate);

    juce::AudioBuffer<float> buffer (numChannels, noiseLength + gapLength + sweepLength);
    // The gap is never written below, so its silence comes from this clear; a new AudioBuffer's
    // samples are uninitialised.
    buffer.clear();

    const auto noiseLevel = juce::Decibels::decibelsToGain (-6.0f);
    const auto sweepLevel = juce::Decibels::decibelsToGain (-12.0f);
    const auto fadeLength = juce::jmax (1, (int) (0.01 * sampleRate));

    // Exponential sweep: phase(t) = 2 pi f0 T / ln(f1/f0) * (e^(t ln(f1/f0) / T) - 1).
    const double f0 = 20.0, f1 = 20000.0;
    const auto rate = std::log (f1 / f0);
    const auto phaseScale = juce::MathConstants<double>::twoPi * f0 * sweepSeconds / rate;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // A seed per channel keeps the channels' noise different yet repeatable.
        PinkNoise noise (0x5eed + channel);
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < noiseLength; ++i)
            samples[i] = noise.next() * noiseLevel;

        for (int i = 0; i < sweepLength; ++i)
        {
            const auto t = i / sampleRate;
            // Frequency is f0 * e^(t * rate / T): halfway, at 1.75 s, about 632 Hz. Phase reaches
            // some 63,600 radians, so it stays in double until after the sine.
            const auto phase = phaseScale * (std::exp (t * rate / sweepSeconds) - 1.0);
            samples[noiseLength + gapLength + i] = (float) std::sin (phase) * sweepLevel;
        }

        // Short fades keep the section edges from clicking.
        buffer.applyGainRamp (channel, 0, fadeLength, 0.0f, 1.0f);
        buffer.applyGainRamp (channel, noiseLength - fadeLength, fadeLength, 1.0f, 0.0f);
        buffer.applyGainRamp (channel, noiseLength + gapLength, fadeLength, 0.0f, 1.0f);
        buffer.applyGainRamp (channel, buffer.getNumSamples() - fadeLength, fadeLength, 1.0f, 0.0f);
    }

    return buffer;
}
