#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/BandFilterDesign.h"
#include "engine/CascadeKernel.h"

// A reference the cascade kernel is measured against: the framework's single-precision chain the
// signal path used to run, six duplicated IIR::Filter<float> and then dsp::Gain<float>, fed the
// same bands, bypass flags and output gain. Its coefficients are the kernel's double-precision
// designs rounded to float once, after the normalisation, as the old design path rounded them.
class JuceFloatChain
{
public:
    static constexpr int numStages = CascadeKernel::numStages;

    void prepare (double rate, int numChannels, int maxBlockSize)
    {
        sampleRate = rate;
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };
        for (auto& stage : stages)
            stage.prepare (spec);
        gain.prepare (spec);
        gain.setRampDurationSeconds (0.0);
    }

    /** A type outside the twelve known ones designs nothing and leaves the stage as it was. */
    void setBand (int stage, const BandSettings& settings)
    {
        if (const auto section = BandFilterDesign::designSection (settings, sampleRate))
            *stages[(size_t) stage].state = roundedOnce (*section);
    }

    void setBypassed (int stage, bool shouldBeBypassed) { bypassed[(size_t) stage] = shouldBeBypassed; }
    void setOutputGain (float linear) { gain.setGainLinear (linear); }

    void process (float* const* channels, int numChannels, int numSamples)
    {
        juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);

        for (size_t k = 0; k < (size_t) numStages; ++k)
        {
            juce::dsp::ProcessContextReplacing<float> context (block);
            context.isBypassed = bypassed[k];
            stages[k].process (context);
        }

        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

private:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Stage = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, Coefficients>;

    // Rounding can put a pole of a section tuned far below the sample rate (20 Hz at 384 kHz has
    // its poles within 1e-5 of z = 1) onto or outside the unit circle. The rounded poles are kept
    // inside the stability triangle |a2| < 1, |a1| < 1 + a2, a coefficient moved by as few steps
    // as possible.
    static void keepPolesInside (float& a1, float& a2)
    {
        if (std::abs (a2) >= 1.0f)
            a2 = std::copysign (std::nextafter (1.0f, 0.0f), a2);

        while (std::abs ((double) a1) >= 1.0 + (double) a2)
            a1 = std::copysign (std::nextafter (std::min (std::abs (a1), (float) (1.0 + (double) a2)), 0.0f), a1);
    }

    static Coefficients roundedOnce (const CascadeKernel::Section& s)
    {
        auto a1 = (float) s.a1, a2 = (float) s.a2;
        keepPolesInside (a1, a2);
        return Coefficients ((float) s.b0, (float) s.b1, (float) s.b2, 1.0f, a1, a2);
    }

    std::array<Stage, numStages> stages;
    std::array<bool, numStages> bypassed {};
    juce::dsp::Gain<float> gain;
    double sampleRate = 44100.0;
};
