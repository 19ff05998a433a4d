#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <functional>

#include "tools/HostedPlugin.h"

// Streams audio through a hosted plug-in into a WAV file at the source's rate and channel count.
// The file appears under its name only when it is complete: it is written to a hidden temporary
// file beside the target and renamed at the end, so a failed render leaves nothing behind.
// The plug-in's reported latency is compensated, so output sample n belongs to input sample n.
class Renderer
{
public:
    // Fills numSamples samples of every channel of dest from source position start onwards.
    using SourceReader = std::function<bool (juce::AudioBuffer<float>& dest, juce::int64 start, int numSamples)>;

    struct Source
    {
        SourceReader read;
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::int64 lengthInSamples = 0;
    };

    static Source fromReader (juce::AudioFormatReader& reader);
    static Source fromBuffer (const juce::AudioBuffer<float>& buffer, double sampleRate);

    // progress receives the fraction done, 0 to 1, once per block.
    static juce::Result render (HostedPlugin& plugin, const Source& source, const juce::File& output,
                                int bitsPerSample, const std::function<void (double)>& progress = {});

    // Checks up front that a file can be created beside the target (directory exists, writable).
    static juce::Result checkWritable (const juce::File& output);
};
