#include "packaging/vst3/Vst3StateTrailer.h"

#include "engine/StateStreamValidator.h"

#include <cstring>

namespace
{
    constexpr char marker[] = "JUCEPrivateData";
    static_assert (sizeof (marker) - 1 == Vst3StateTrailer::markerSize);

    // The 8 zero bytes JUCE writes between the processor's state and its private tree.
    constexpr size_t separatorSize = sizeof (int64_t);

    int64_t readLittleEndianInt64 (const uint8_t* bytes) noexcept
    {
        uint64_t value = 0;

        for (int i = 7; i >= 0; --i)
            value = (value << 8) | bytes[i];

        return (int64_t) value;
    }
}

Vst3StateTrailer::Kind Vst3StateTrailer::classify (const uint8_t* data, size_t size) noexcept
{
    if (data == nullptr || size < trailerSize || std::memcmp (data + size - markerSize, marker, markerSize) != 0)
        return Kind::none;

    const auto privateSize = readLittleEndianInt64 (data + size - trailerSize);

    // JUCE writes p >= 0 and always the separator before the tree, so p + 31 never exceeds the
    // block; a p that reaches into the separator or beyond the start was not written by JUCE.
    const auto bytesBeforeTrailer = size - trailerSize;

    if (privateSize < 0 || bytesBeforeTrailer < separatorSize
        || (uint64_t) privateSize > bytesBeforeTrailer - separatorSize)
        return Kind::forged;

    if (privateSize == 0)
        return Kind::sound;

    const auto* privateTree = data + size - trailerSize - (size_t) privateSize;
    return StateStreamValidator::isWellFormedTree (privateTree, (size_t) privateSize) ? Kind::sound : Kind::forged;
}

size_t Vst3StateTrailer::lengthWithoutForgedTrailers (const uint8_t* data, size_t size) noexcept
{
    while (classify (data, size) == Kind::forged)
        size -= trailerSize;

    return size;
}
