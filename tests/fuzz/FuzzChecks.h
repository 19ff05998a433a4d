#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What every fuzz target checks after feeding its input: a failed check aborts with a message,
// which libFuzzer reports as a crash and the replay driver as a failure.
namespace FuzzChecks
{
    [[noreturn]] void fail (const juce::String& message);

    /** Every sample of the buffer is finite. */
    void expectFinite (const juce::AudioBuffer<float>& buffer, const char* where);

    /** Every parameter's normalised value lies in 0..1 and its real value inside its range, and
        the parameter state's raw value agrees with it. */
    void expectParametersInRange (juce::AudioProcessor& processor);

    /** A block of noise, not louder than full scale. */
    void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random);
}
