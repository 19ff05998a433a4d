#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>

#include "tools/HostedPlugin.h"
#include "tools/OutputFile.h"

// Streams audio through a hosted plug-in into a WAV file at the source's rate and channel count.
// The output is an OutputFile, so it appears under its name only when it is complete and a
// failed or interrupted render leaves nothing behind. The plug-in's reported latency is
// compensated, so output sample n belongs to input sample n. A source that delivers less than
// it promised (a file truncated while it is read) fails the render.
class Renderer
{
public:
    // Fills numSamples samples of every channel of dest from source position start onwards.
    using SourceReader = std::function<bool (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)>;

    struct Source
    {
        SourceReader read;
        std::function<bool()> wasCutShort;   // optional: true once the source lost data it promised
        juce::String name;                   // for messages: the input file, or "the demo signal"
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::int64 lengthInSamples = 0;
    };

    static Source fromReader (juce::AudioFormatReader& reader, const juce::String& name,
                              std::function<bool()> wasCutShort = {});
    static Source fromBuffer (const juce::AudioBuffer<float>& buffer, double sampleRate);

    // progress receives the fraction done, 0 to 1, once per block. Does not commit the output.
    static juce::Result render (HostedPlugin& plugin, const Source& source, OutputFile& output,
                                int bitsPerSample, const std::function<void (double)>& progress = {});

    /** Reads the source from `position` into the start of `block`; fails, naming the file, when
        it cannot or when the file turns out shorter than it said. */
    static juce::Result readInto (juce::AudioBuffer<float>& block, const Source& source, juce::int64 position);

    // JUCE's WAV writer gives a mono or stereo (or discrete-channel) 32-bit float file a plain
    // 16-byte fmt chunk, which floating-point WAV may not have (readers such as sox warn):
    // rewrites that header with the fmt chunk's extension size and a fact chunk, in the padding
    // JUCE reserves for a longer header. Leaves other files alone.
    static juce::Result addFloatFormatExtension (int fd);
};
