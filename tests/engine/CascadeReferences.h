/*
 * Filters audio in place through a row of recursive filter stages and a final gain, in two
 * independent ways. Both classes are driven alike: prepare sets up the filter memory per channel,
 * the setters supply coefficients, bypass flags and gain, and process then runs the signal through
 * the stages in index order. Filter memory survives between process calls, so consecutive blocks
 * continue one signal.
 */
#pragma once

// Two references the cascade kernel is measured against, both fed the same six sections, bypass
// flags and output gain:
// - JuceFloatChain: the framework's single-precision chain the signal path used to run (six
//   duplicated IIR::Filter<float> with the float designs, then dsp::Gain<float>);
// - DirectFormOne: the textbook double-precision loop over the kernel's own double sections.

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

#include "engine/BandFilterDesign.h"
#include "engine/CascadeKernel.h"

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
        // With no ramp, a new output gain applies in full from the next sample instead of gliding
        // there, as it does in the other reference.
        gain.setRampDurationSeconds (0.0);
    }

    // Designs against the rate stored by prepare, so prepare has to come first, and a later rate
    // change needs the bands set again. The coefficients are overwritten inside the shared state
    // object, which reaches the filters of all channels at once.
    void setBand (int stage, const BandSettings& settings)
    {
        Band band;
        band.type = settings.type;
        band.frequency = settings.frequency;
        band.quality = settings.quality;
        band.gain = settings.gain;
        *stages[(size_t) stage].state = *BandFilterDesign::design (band, sampleRate);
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
    using Stage = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    std::array<Stage, numStages> stages;
    std::array<bool, numStages> bypassed {};
    juce::dsp::Gain<float> gain;
    double sampleRate = 44100.0;
};

class DirectFormOne
{
public:
    static constexpr int numStages = CascadeKernel::numStages;

    void prepare (int numChannels) { history.assign ((size_t) numChannels, {}); }
    void setSection (int stage, const CascadeKernel::Section& s) { sections[(size_t) stage] = s; }
    void setBypassed (int stage, bool shouldBeBypassed) { bypassed[(size_t) stage] = shouldBeBypassed; }
    void setOutputGain (float linear) { gain = linear; }

    void process (float* const* channels, int numChannels, int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int n = 0; n < numSamples; ++n)
            {
                double x = channels[ch][n];

                for (size_t k = 0; k < (size_t) numStages; ++k)
                {
                    const auto& c = sections[k];
                    auto& h = history[(size_t) ch][k];
                    // For example, with b0 = 0.5, b1 = 0.25, a1 = -0.5 and the rest zero, the
                    // input 1, 0 gives 0.5, then 0.25 + 0.5 * 0.5 = 0.5.
                    const auto y = c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a1 * h.y1 - c.a2 * h.y2;
                    // The history advances even when the stage is bypassed, so switching it back
                    // in continues from the current signal rather than from stale samples.
                    h = { x, h.x1, y, h.y1 };
                    if (! bypassed[k])
                        x = y;
                }

                channels[ch][n] = (float) (x * (double) gain);
            }
        }
    }

private:
    struct History { double x1 = 0, x2 = 0, y1 = 0, y2 = 0; };

    std::array<CascadeKernel::Section, numStages> sections {};
    std::array<bool, numStages> bypassed {};
    std::vector<std::array<History, numStages>> history;
    float gain = 1.0f;
};
