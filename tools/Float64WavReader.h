#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A WAV of 64-bit floating-point samples, which JUCE 7.0.5's WAV reader accepts and then reads
// as nothing (it has no 64-bit case). Samples are converted to 32-bit float as they are read.
class Float64WavReader : public juce::AudioFormatReader
{
public:
    // Takes the stream; the data chunk's position and size come from AudioFileInspector.
    Float64WavReader (juce::InputStream* stream, double rate, int channels, juce::int64 dataStart, juce::int64 frames);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    juce::int64 dataStart;
    juce::HeapBlock<char> chunk;
    static constexpr int framesPerChunk = 1024;
};
