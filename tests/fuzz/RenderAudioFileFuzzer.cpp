// What sonavex-render -i reads: an audio file's bytes, checked against their own size and opened
// as the tool opens them (InputAudio: AudioFileInspector, FlacStreamCheck, then JUCE's readers),
// then read whole. Checks: a file it accepts has 1 to 32 channels and no more frames than its
// bytes can hold; reading it never fails.

#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/FuzzChecks.h"
#include "tools/AudioFileInspector.h"
#include "tools/InputAudio.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (InputAudio::open (std::make_unique<juce::MemoryInputStream> (data, size, false), reader).failed())
        return 0;

    if (reader->numChannels < 1 || reader->numChannels > (unsigned int) AudioFileInspector::maxChannels)
        FuzzChecks::fail ("accepted " + juce::String ((int) reader->numChannels) + " channels");

    // FLAC compresses, but no frame of it is smaller than a byte per 65535 samples.
    if (reader->lengthInSamples < 0 || reader->lengthInSamples > (juce::int64) size * 65536)
        FuzzChecks::fail ("accepted " + juce::String (reader->lengthInSamples) + " frames from " + juce::String ((juce::int64) size) + " bytes");

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, 4096);

    for (juce::int64 position = 0; position < reader->lengthInSamples; position += buffer.getNumSamples())
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) buffer.getNumSamples(), reader->lengthInSamples - position);

        if (! reader->read (&buffer, 0, numSamples, position, true, true))
            FuzzChecks::fail ("reading failed at frame " + juce::String (position));
    }

    return 0;
}
