#pragma once

#include <juce_core/juce_core.h>

// A FLAC file decoded once, before the render, to learn whether it holds what its STREAMINFO
// claims. JUCE's FLAC reader fills whatever the decoder does not deliver with silence: a forged
// total (34 GB of output from a small file), a truncated file and a damaged frame all end in
// silence and success. Decoding is fast against the render (the plug-in costs more).
class FlacStreamCheck
{
public:
    // Empty when the stream decodes without an error to exactly `claimedFrames` frames;
    // otherwise the reason, e.g. "it holds 4800 frames, but its header claims 480000 (truncated
    // or damaged)". Reads the stream from its start.
    static juce::String check (juce::InputStream& stream, juce::int64 claimedFrames);
};
