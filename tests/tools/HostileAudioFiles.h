#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// Audio files nobody on the project made: headers that claim what their files cannot hold,
// counts that JUCE's readers would allocate as they stand, and formats the tool does not read.
// The render tool's tests refuse each of them; the render-audio-file fuzz target replays the
// same bytes as regression inputs (tests/fuzz/regressions/render-audio-file, kept equal to these
// by a test).
namespace HostileAudioFiles
{
    struct Case
    {
        const char* name;       // also the file name, with its extension
        juce::MemoryBlock bytes;
        juce::String problem;   // what the tool says after "cannot read FILE: "
    };

    std::vector<Case> make();

    // A 16-bit PCM WAV of silence, with chunks placed before its data chunk.
    juce::MemoryBlock makeWav (int numChannels, int numFrames, const juce::MemoryBlock& chunksBeforeData = {});
}
