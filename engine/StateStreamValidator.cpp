/*
 * Walks a serialised tree once from front to back, building nothing, and reports whether its
 * structure holds together. readTree takes a type name, a counted list of named values and a
 * counted list of child trees, calling readVar for the values and itself for the children. The
 * reading steps share one position that never passes end, and a false from any of them ends the
 * whole walk, leaving position wherever it stopped.
 */
#include "engine/StateStreamValidator.h"

#include <juce_core/juce_core.h>

namespace
{
    // Type markers of juce::var's stream format.
    enum VarMarker : uint8_t
    {
        varInt = 1, varBoolTrue = 2, varBoolFalse = 3, varDouble = 4,
        varString = 5, varInt64 = 6, varArray = 7, varBinary = 8, varUndefined = 9
    };
}

bool StateStreamValidator::isWellFormedTree (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0)
        return false;

    StateStreamValidator walk (static_cast<const uint8_t*> (data), sizeInBytes);
    return walk.readTree (0);
}

bool StateStreamValidator::isValidUtf8 (size_t start, size_t numBytes) const
{
    // JUCE writes every string as UTF-8; its string classes run past the end of bytes that are
    // not (a lead byte claims continuation bytes beyond the terminator).
    if (numBytes > remainingFrom (start))
        return false;

    // JUCE takes the length as an int, so it is clamped first; a plain cast could turn a large
    // size negative.
    return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (bytes + start),
                                                  (int) std::min (numBytes, (size_t) std::numeric_limits<int>::max()));
}

bool StateStreamValidator::skip (size_t numBytes)
{
    // Comparing with what is left, instead of adding to position first, keeps a huge numBytes from
    // wrapping round.
    if (numBytes > remaining())
        return false;

    position += numBytes;
    return true;
}

bool StateStreamValidator::readString (bool& isEmpty)
{
    // A null-terminated UTF-8 string; the reader would stop at the end of the block, but a
    // string cut off by the end is a truncated block.
    for (auto p = position; p < end; ++p)
    {
        if (bytes[p] == 0)
        {
            if (! isValidUtf8 (position, p - position))
                return false;

            // Must be set before position moves, since it compares the terminator's place with the
            // string's start.
            isEmpty = (p == position);
            position = p + 1;
            return true;
        }
    }

    return false;
}

bool StateStreamValidator::readCompressedInt (int64_t& value)
{
    if (remaining() < 1)
        return false;

    const auto sizeByte = bytes[position++];
    // The low seven bits count the magnitude's little-endian bytes and the top bit is the sign: 02
    // 2C 01 reads as 300, 82 2C 01 as -300, and a lone 00 as zero.
    const auto numBytes = (size_t) (sizeByte & 0x7f);

    if (numBytes > 4 || numBytes > remaining())
        return false;

    uint32_t magnitude = 0;

    for (size_t i = 0; i < numBytes; ++i)
        magnitude |= (uint32_t) bytes[position + i] << (8 * i);

    position += numBytes;
    value = (sizeByte & 0x80) != 0 ? -(int64_t) magnitude : (int64_t) magnitude;
    return true;
}

bool StateStreamValidator::readVar (int depth)
{
    // Arrays and trees share this counter, so an array inside a deep tree starts from that tree's
    // depth. Depth 64 still passes and 65 fails.
    if (depth > maximumDepth)
        return false;

    int64_t numBytes = 0;

    if (! readCompressedInt (numBytes) || numBytes < 0 || (uint64_t) numBytes > remaining())
        return false;

    // A zero length is a complete value without even a marker byte, so the marker may only be read
    // after this.
    if (numBytes == 0)
        return true;

    const auto marker = bytes[position++];

    switch (marker)
    {
        // Fixed-size values advance by their marker's own size, whatever numBytes says.
        case varInt:        return skip (4);
        case varInt64:      return skip (8);
        case varDouble:     return skip (8);
        case varBoolTrue:
        case varBoolFalse:  return true;

        case varArray:
        {
            int64_t count = 0;

            // Each element takes at least its length byte, so a count above the bytes left cannot
            // be honest.
            if (! readCompressedInt (count) || count < 0 || (uint64_t) count > remaining())
                return false;

            for (int64_t i = 0; i < count; ++i)
                if (! readVar (depth + 1))
                    return false;

            return true;
        }

        case varString:
            // The text and its terminator.
            return isValidUtf8 (position, (size_t) numBytes - 1) && skip ((size_t) numBytes - 1);

        // The marker is already consumed and numBytes is at least 1, so the subtraction cannot
        // wrap. Unknown markers are stepped over by their length.
        case varBinary:
        case varUndefined:
        default:
            return skip ((size_t) numBytes - 1);
    }
}

bool StateStreamValidator::readTree (int depth)
{
    if (depth > maximumDepth)
        return false;

    bool typeIsEmpty = true;

    if (! readString (typeIsEmpty) || typeIsEmpty)
        return false;

    int64_t numProperties = 0;

    if (! readCompressedInt (numProperties) || numProperties < 0 || (uint64_t) numProperties > remaining())
        return false;

    for (int64_t i = 0; i < numProperties; ++i)
    {
        bool nameIsEmpty = true;

        if (! readString (nameIsEmpty) || nameIsEmpty || ! readVar (depth + 1))
            return false;
    }

    int64_t numChildren = 0;

    // The child count is required even for a leaf, so the smallest accepted tree is four bytes:
    // one letter, its terminator, and two zero counts.
    if (! readCompressedInt (numChildren) || numChildren < 0 || (uint64_t) numChildren > remaining())
        return false;

    for (int64_t i = 0; i < numChildren; ++i)
        if (! readTree (depth + 1))
            return false;

    return true;
}
