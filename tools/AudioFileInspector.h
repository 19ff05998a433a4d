#pragma once

#include <juce_core/juce_core.h>

// An audio file's header checked against the file itself before JUCE's readers see it. Those
// readers trust what a header says: a channel count of 65535 (or an AIFF's -1) is allocated as
// it stands, a data chunk of 0xFFFFFFFF bytes becomes 8.6 GB of silence, a metadata chunk
// claiming 4 GiB is allocated and read past, a 16-bit "float" WAV is read as garbage. Here the
// chunk lists of WAV, RF64 and AIFF/AIFC files are walked and every length compared with the
// file's size, the sample format is checked against what JUCE reads correctly, and files of
// other formats are named.
class AudioFileInspector
{
public:
    static constexpr int maxChannels = 32;

    enum class Container { unknown, wav, aiff, flac };

    struct Verdict
    {
        juce::String problem;        // empty: JUCE's reader may read it
        Container container = Container::unknown;
        int numChannels = 0;
        juce::int64 numFrames = -1;  // what the header claims (for FLAC, its STREAMINFO total)
        double sampleRate = 0.0;
        juce::int64 dataStart = -1;  // WAV and AIFF: the first byte of the samples
        bool isFloat64Wav = false;   // JUCE's WAV reader does not read it: Float64WavReader does

        bool isReadable() const noexcept { return problem.isEmpty(); }
    };

    // Reads the stream's header and chunk list (the stream must know its total length); the
    // problem is a reason without the file's name, e.g. "it has 65535 channels; at most 32 are
    // supported". The stream's position is left anywhere.
    static Verdict inspect (juce::InputStream& stream);
};
