#pragma once

#include <cstddef>
#include <cstdint>

// JUCE's VST3 wrapper appends its private data to the component state: the processor's state,
// 8 zero bytes, a "JUCEPrivateData" value tree of p bytes, p as a little-endian int64 and the
// 15 characters "JUCEPrivateData". On restore it trusts p and reads the private tree from
// wherever p points, also before the block. This class judges that trailer before JUCE sees it.
class Vst3StateTrailer
{
public:
    enum class Kind
    {
        none,    // the block does not end in the marker: JUCE hands it to the processor whole
        sound,   // p fits the block as JUCE writes it and the private tree is well formed
        forged   // the marker is there but p does not fit, or the private tree does not parse
    };

    static constexpr size_t markerSize = 15;
    static constexpr size_t trailerSize = markerSize + sizeof (int64_t);

    static Kind classify (const uint8_t* data, size_t size) noexcept;

    /** The length of the prefix to hand JUCE in place of a block with a forged trailer: each
        forged trailer is cut off, so that what is left ends in no marker or in a sound trailer.
        The processor's own state at the front reads as before (it ignores what follows it). */
    static size_t lengthWithoutForgedTrailers (const uint8_t* data, size_t size) noexcept;
};
