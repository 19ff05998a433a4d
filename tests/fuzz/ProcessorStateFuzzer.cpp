// setStateInformation with any bytes, then what a host does next: save, restore what it saved,
// save again, and process a short block. Checks: every parameter inside its range, the second
// save equal to the first, the output finite.

#include "tests/fuzz/FuzzTarget.h"
#include "engine/SonavexAudioProcessor.h"
#include "tests/fuzz/FuzzChecks.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never torn down: JUCE's shutdown list would already be gone when a static ended it.
    static auto* const juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);

    SonavexAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    processor.setStateInformation (data, (int) std::min<size_t> (size, INT_MAX));
    FuzzChecks::expectParametersInRange (processor);

    juce::MemoryBlock saved, savedAgain;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.getStateInformation (savedAgain);

    if (saved != savedAgain)
        FuzzChecks::fail ("restoring the saved state and saving again gives other bytes");

    juce::AudioBuffer<float> buffer (2, 64);
    juce::Random random (1);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        FuzzChecks::fillWithNoise (buffer, random);
        processor.processBlock (buffer, midi);
        FuzzChecks::expectFinite (buffer, "after the restore");
    }

    processor.releaseResources();
    return 0;
}
