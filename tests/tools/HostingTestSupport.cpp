/*
 * Loads a built plug-in, sets its parameters from texts and measures how much it raises or lowers
 * a sine. A test calls load, then apply, then measureGainDb, which sends a generated sine through
 * processAll and compares levels before and after. Problems in load and apply are reported as
 * non-fatal test failures, so control returns to the caller.
 */
#include "HostingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace HostingTestSupport
{
    juce::File getBundle (HostedPlugin::Format format)
    {
        return juce::File (format == HostedPlugin::Format::vst3 ? SONAVEX_DEFAULT_VST3_BUNDLE
                                                                 : SONAVEX_DEFAULT_LV2_BUNDLE);
    }

    std::unique_ptr<HostedPlugin> load (HostedPlugin::Format format, int numChannels, double rate)
    {
        juce::String error;
        auto plugin = HostedPlugin::load (format, getBundle (format), rate, blockSize, numChannels, error);
        // Not an ASSERT, which cannot be used in a function that returns a value: a failed load
        // still returns null, and callers must check before using it.
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    void apply (HostedPlugin& plugin, const std::vector<juce::String>& assignments)
    {
        for (auto& assignment : assignments)
        {
            // Splits at the first "=", so "Low Mids-gain=+12 dB" gives the ID "Low Mids-gain" and
            // the text "+12 dB".
            const auto result = plugin.setParameterFromText (assignment.upToFirstOccurrenceOf ("=", false, false),
                                                             assignment.fromFirstOccurrenceOf ("=", false, false));
            EXPECT_TRUE (result.wasOk()) << assignment << ": " << result.getErrorMessage();
        }

        plugin.applyPendingChanges();
    }

    juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double rate, float amplitude)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

        return buffer;
    }

    void processAll (HostedPlugin& plugin, juce::AudioBuffer<float>& buffer)
    {
        // block only points into buffer, so the result lands in place. The last block may be
        // shorter: 28800 samples in blocks of 512 make 56 full ones and one of 128.
        for (int start = 0; start < buffer.getNumSamples(); start += plugin.getBlockSize())
        {
            const auto length = juce::jmin (plugin.getBlockSize(), buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            plugin.process (block);
        }
    }

    float snapTolerance (const juce::String& id)
    {
        switch (ParameterCatalogue::find (id)->kind)
        {
            case ParameterCatalogue::Kind::output:    return 0.005f;
            case ParameterCatalogue::Kind::gain:      return 0.0005f;
            case ParameterCatalogue::Kind::quality:   return 0.0005f;
            case ParameterCatalogue::Kind::frequency: return 0.5f;
            // Choices get a tight bound instead of half a step, since 0.5 would nearly accept a
            // neighbouring choice.
            case ParameterCatalogue::Kind::type:
            case ParameterCatalogue::Kind::active:    return 1.0e-4f;
        }

        return 0.0f;
    }

    double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
    {
        const auto rms = buffer.getRMSLevel (channel, start, numSamples);
        // The floor keeps log10 away from zero and meets the curve, as 1e-10 is exactly -200 dB.
        return rms > 1.0e-10f ? 20.0 * std::log10 ((double) rms) : -200.0;
    }

    std::vector<double> measureGainDb (HostedPlugin& plugin, double frequency)
    {
        const auto rate = plugin.getSampleRate();
        const auto length = (int) (0.6 * rate);
        const auto input = makeSine (plugin.getNumChannels(), length, frequency, rate);
        auto output = input;
        processAll (plugin, output);

        std::vector<double> gains;
        // At 48 kHz this measures samples 19200 to 28800, 0.2 s or 200 whole cycles of 1 kHz, so
        // no partial cycle skews the RMS.
        const auto start = length * 2 / 3;

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            gains.push_back (rmsDb (output, channel, start, length - start) - rmsDb (input, channel, start, length - start));

        return gains;
    }
}
