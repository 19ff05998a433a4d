#pragma once

#include <cstddef>
#include <cstdint>

// Checks that a byte block is a well-formed value tree in JUCE's binary stream format before
// it reaches juce::ValueTree::readFromData, which trusts the counts stored in the bytes (a few
// bytes can make it reserve or loop billions of times). The walk mirrors the reader exactly,
// refuses any count larger than the bytes that are left and any text that is not UTF-8, and
// limits the nesting depth.
class StateStreamValidator
{
public:
    /** True when the block starts with one complete tree; trailing bytes are allowed. */
    static bool isWellFormedTree (const void* data, size_t sizeInBytes);

private:
    StateStreamValidator (const uint8_t* data, size_t size) noexcept : bytes (data), end (size) {}

    bool readTree (int depth);
    bool readVar (int depth);
    bool readString (bool& isEmpty);
    bool readCompressedInt (int64_t& value);
    bool skip (size_t numBytes);
    bool isValidUtf8 (size_t start, size_t numBytes) const;
    size_t remaining() const noexcept { return end - position; }
    size_t remainingFrom (size_t start) const noexcept { return start <= end ? end - start : 0; }

    static constexpr int maximumDepth = 64;

    const uint8_t* bytes;
    size_t end;
    size_t position = 0;
};
