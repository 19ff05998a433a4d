/*
 * Checks audio buffers and processor parameters on behalf of the fuzz targets. Both checks walk
 * through their subject and hand the first violation to fail(), which prints it and aborts, so
 * nothing after a violation runs. fillWithNoise supplies the input blocks whose processed output
 * expectFinite then examines. The functions keep no state between calls.
 */
#include "tests/fuzz/FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

namespace FuzzChecks
{
    void fail (const juce::String& message)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", message.toRawUTF8());
        std::fflush (stderr);
        std::abort();
    }

    void expectFinite (const juce::AudioBuffer<float>& buffer, const char* where)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    fail (juce::String ("non-finite output ") + where + " at channel " + juce::String (channel)
                          + ", sample " + juce::String (i));
    }

    void expectParametersInRange (juce::AudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            const auto normalised = parameter->getValue();
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto name = ranged != nullptr ? ranged->getParameterID() : parameter->getName (64);

            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is caught as well.
            if (! (normalised >= 0.0f && normalised <= 1.0f))
                fail (name + ": normalised value " + juce::String (normalised) + " outside 0..1");

            if (ranged == nullptr)
                continue;

            const auto& range = ranged->getNormalisableRange();
            const auto value = ranged->convertFrom0to1 (normalised);

            if (! (value >= range.start && value <= range.end))
                fail (name + ": value " + juce::String (value) + " outside its range");
        }
    }

    // nextFloat gives 0 up to but not including 1, so a draw of 0.25 becomes -0.5 and no sample
    // reaches +1.
    void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
    }
}
